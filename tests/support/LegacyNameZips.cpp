/*
 * Keeps a fixed table of sample paths for each legacy codec and writes one zip per codec by
 * running an inline Python script, so the name bytes come from Python's encoders. The table is
 * built once, on the first call, and returned by reference. In each entry the header name holds
 * the codec's bytes, while the stored data is the same path in UTF-8, so a reader can compare the
 * decoded name with the file's contents.
 */
#include "tests/support/LegacyNameZips.h"

#include <QProcess>
#include <QStringList>

namespace TestSupport {

const std::vector<LegacyNameZip>& legacyNameZips()
{
    static const std::vector<LegacyNameZip> zips = {
        {"cp437", {"Ärger/Übersicht.txt", "café menü.txt", "naïve résumé.txt", "Größe.txt"}},
        {"cp850", {"São João/Relatório.txt", "Smørrebrød.txt", "Ørsted Åse.txt"}},
        {"cp866", {"Документы/Отчёт за год.txt", "Письмо.txt", "Счёт №5.txt"}},
        {"shift_jis", {"会議資料/議事録.txt", "日本語テキスト.txt", "フォルダ表.txt"}},
        {"gbk", {"项目计划书.txt", "文件夹/报告.txt", "会议记录.txt"}},
        {"big5", {"專案計畫書.txt", "資料夾/報告.txt", "會議記錄.txt"}},
        {"euc_kr", {"한국어 문서.txt", "폴더/보고서.txt", "회의록.txt"}},
        {"cp1251", {"Документы/Отчёт за год.txt", "Письмо.txt", "Счёт.txt"}},
        {"cp1252", {"Café résumé.txt", "Crème brûlée/Reçu.txt", "naïve façade.txt"}},
    };
    return zips;
}

// Each central record is packed with len(body) as its local offset before that entry is appended
// to body, so the order inside the loop matters. The CRC and both sizes are taken from the UTF-8
// data.
std::string writeLegacyNameZip(const LegacyNameZip& zip, const std::string& folder)
{
    // Local headers, then the central directory and its end record; names
    // are the codec's bytes and general-purpose flag bit 11 stays clear.
    static const char* script = R"(import struct, sys, zlib
out, codec, names = sys.argv[1], sys.argv[2], sys.argv[3:]
body, central = b'', b''
for text in names:
    raw, data = text.encode(codec), text.encode('utf-8')
    crc = zlib.crc32(data)
    local = struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 0, 0, 0x21, crc, len(data), len(data), len(raw), 0)
    central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, 0, 0, 0x21, crc, len(data), len(data),
                           len(raw), 0, 0, 0, 0, 0x20, len(body)) + raw
    body += local + raw + data
end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(names), len(names), len(central), len(body), 0)
open(out, 'wb').write(body + central + end)
)";
    // The file name depends only on the codec, so writing the same codec twice into one folder
    // overwrites the earlier zip.
    const std::string path = folder + "/" + zip.codec + ".zip";
    QStringList arguments{"-c", QString::fromUtf8(script), QString::fromStdString(path),
                          QString::fromStdString(zip.codec)};
    for (const auto& name : zip.names)
        arguments << QString::fromStdString(name);
    QProcess python;
    python.start("python3", arguments);
    // An empty string results if python3 cannot start, runs past 30 seconds, crashes or exits
    // non-zero, for example when the codec cannot encode a name.
    if (!python.waitForFinished(30000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return {};
    return path;
}

} // namespace TestSupport
