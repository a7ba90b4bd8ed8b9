/*
 * Builds the immutable archive tree from paths added one at a time. add splits a path into
 * components and builds a slash-joined key per prefix; directoryFor finds or creates each ancestor
 * through the directories_ map keyed by those prefixes. Names that are not valid UTF-8 get a
 * provisional decoding with encoding 0, keep their raw bytes and may add their path to a thinned
 * sample. finish must come last: it asks question_ once with the sample, redecodes every pending
 * name, sums sizes and item counts bottom-up and hands out the root, leaving the builder empty.
 */
#include "Brackwen/ZODArchiveTreeBuilder.h"

#include "Brackwen/EntryKinds.h"
#include "Brackwen/EntryNames.h"

#include <algorithm>
#include <limits>

// The root is stored under the empty key, which is where directoryFor's walk up the prefixes
// stops.
ZODArchiveTreeBuilder::ZODArchiveTreeBuilder(std::string rootName, EncodingQuestion question)
    : root_(std::make_shared<ZODArchiveDirectory>()), question_(std::move(question))
{
    root_->isRoot_ = true;
    root_->name_ = std::move(rootName);
    root_->typeDescription_ = Brackwen::kindOfDirectory();
    directories_.emplace(std::string(), root_.get());
}

// A valid name is kept as is and rawName_ stays empty; only invalid ones are queued for the final
// decoding.
void ZODArchiveTreeBuilder::setName(ZODArchiveModel& entry, std::string_view raw)
{
    if (Foundation::isValidUTF8(raw)) {
        entry.name_.assign(raw);
        return;
    }
    entry.name_ = Brackwen::decodeEntryName(raw, 0);
    entry.rawName_.assign(raw);
    pending_.push_back(&entry);
    keepSample();
}

// pathSampled_ is reset by add, so a path with several undecodable components is counted and
// sampled once.
void ZODArchiveTreeBuilder::keepSample()
{
    if (pathSampled_)
        return;
    pathSampled_ = true;
    // Every stride-th path; when the sample fills up, every second one goes
    // and the stride doubles, so the sample stays even over the listing.
    if (undecodablePaths_++ % sampleStride_ != 0)
        return;
    std::string_view path = rawPath_;
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    samples_.emplace_back(path);
    if (samples_.size() < 2 * sampleLimit)
        return;
    for (size_t i = 1; i < sampleLimit; ++i)
        samples_[i] = std::move(samples_[2 * i]);
    samples_.resize(sampleLimit);
    sampleStride_ *= 2;
}

void ZODArchiveTreeBuilder::decodePendingNames()
{
    if (pending_.empty())
        return;
    // Shrinks any sample past the limit by taking every step-th path: with 150 paths and a limit
    // of 100, step 2 keeps indexes 0, 2 … 148, i.e. 75.
    if (samples_.size() > sampleLimit) {
        const size_t step = (samples_.size() + sampleLimit - 1) / sampleLimit;
        size_t kept = 1;
        for (size_t i = step; i < samples_.size(); i += step)
            samples_[kept++] = std::move(samples_[i]);
        samples_.resize(kept);
    }
    // Without a question the encoding is 0, the same as the provisional decoding.
    const Foundation::StringEncoding encoding = question_ ? question_(samples_) : 0;
    for (ZODArchiveModel* entry : pending_) {
        entry->name_ = Brackwen::decodeEntryName(entry->rawName_, encoding);
        // A file's kind depends on its name, so it is looked up again; directories keep their
        // fixed kind.
        if (auto* file = dynamic_cast<ZODArchiveFile*>(entry))
            file->typeDescription_ = Brackwen::kindOfFile(file->name_);
    }
    pending_.clear();
    samples_.clear();
}

// Recurses up one component at a time until a known prefix is found; count 0 always hits the root,
// so the recursion ends.
ZODArchiveDirectory* ZODArchiveTreeBuilder::directoryFor(size_t count)
{
    std::string_view key(key_.data(), count == 0 ? 0 : ends_[count - 1]);
    if (auto it = directories_.find(key); it != directories_.end())
        return it->second;
    ZODArchiveDirectory* parent = directoryFor(count - 1);
    auto directory = std::make_shared<ZODArchiveDirectory>();
    // shared_from_this works because every directory is made by make_shared and owned by its
    // parent or root_.
    directory->parent_ = std::static_pointer_cast<ZODArchiveDirectory>(parent->shared_from_this());
    setName(*directory, components_[count - 1]);
    directory->typeDescription_ = Brackwen::kindOfDirectory();
    ZODArchiveDirectory* raw = directory.get();
    parent->directories_.push_back(std::move(directory));
    // The key is copied because key_ is rewritten by the next add; map values are raw pointers
    // owned by the tree.
    directories_.emplace(std::string(key), raw);
    return raw;
}

void ZODArchiveTreeBuilder::add(std::string_view rawPath, bool isDirectory, int64_t size,
                                std::optional<ZODDate> modificationTime, std::optional<ZODDate> accessTime)
{
    rawPath_ = rawPath;
    pathSampled_ = false;
    Brackwen::splitEntryPath(rawPath, components_);
    if (components_.empty())
        return;
    key_.clear();
    ends_.clear();
    // For "a/b/c" key_ becomes "a/b/c" and ends_ {1, 3, 5}; component 1 is then key_ from 2 for 1
    // byte, "b".
    for (auto part : components_) {
        if (!key_.empty())
            key_ += '/';
        key_.append(part);
        ends_.push_back(key_.size());
    }
    // Names point into the key from here on.
    size_t offset = 0;
    for (size_t i = 0; i < components_.size(); ++i) {
        components_[i] = std::string_view(key_).substr(offset, ends_[i] - offset);
        offset = ends_[i] + 1;
    }
    const size_t count = components_.size();
    // A repeated directory path overwrites the earlier times; a repeated file path adds a second
    // file.
    if (isDirectory) {
        ZODArchiveDirectory* directory = directoryFor(count);
        directory->modificationTime_ = modificationTime;
        directory->accessTime_ = accessTime;
        return;
    }
    // count is at least 1 here, so count - 1 is the parent's prefix, 0 meaning the root.
    ZODArchiveDirectory* parent = directoryFor(count - 1);
    auto file = std::make_shared<ZODArchiveFile>();
    file->parent_ = std::static_pointer_cast<ZODArchiveDirectory>(parent->shared_from_this());
    setName(*file, components_.back());
    // A header's size is a claim: never below nothing.
    file->size_ = std::max<int64_t>(size, 0);
    file->modificationTime_ = modificationTime;
    file->accessTime_ = accessTime;
    file->typeDescription_ = Brackwen::kindOfFile(file->name_);
    parent->files_.push_back(std::move(file));
}

ZODArchiveDirectoryPtr ZODArchiveTreeBuilder::finish()
{
    decodePendingNames();
    // The map's raw pointers are dropped before the tree is handed out.
    directories_.clear();
    // Post-order without recursion: archive paths may nest arbitrarily deep.
    std::vector<std::pair<ZODArchiveDirectory*, size_t>> stack{{root_.get(), 0}};
    while (!stack.empty()) {
        auto& [directory, next] = stack.back();
        if (next < directory->directories_.size()) {
            ZODArchiveDirectory* child = directory->directories_[next++].get();
            stack.emplace_back(child, 0);
            continue;
        }
        int64_t size = 0;
        // Direct children count here; each subdirectory adds its own itemCount, already set
        // because children are popped first.
        int64_t items = static_cast<int64_t>(directory->files_.size() + directory->directories_.size());
        // Claimed sizes can add up past what a count holds: the sum stops there.
        const auto add = [&size](int64_t more) {
            if (__builtin_add_overflow(size, more, &size))
                size = std::numeric_limits<int64_t>::max();
        };
        for (const auto& f : directory->files_)
            add(f->size_);
        for (const auto& d : directory->directories_) {
            add(d->size_);
            items += d->itemCount_;
        }
        directory->size_ = size;
        directory->itemCount_ = items;
        directory->files_.shrink_to_fit();
        directory->directories_.shrink_to_fit();
        stack.pop_back();
    }
    // root_ is moved out, so a second finish would work on an empty pointer.
    return std::move(root_);
}
