<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>QuickLook</name>
    <message>
        <source>PREVIEW_TOO_LARGE</source>
        <translation>Too large to preview</translation>
    </message>
</context>
</TS>
