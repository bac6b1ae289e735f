<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" sourcelanguage="en">
<context>
    <name>MainWindow</name>
    <message>
        <location filename="../src/app/mainwindow.cpp" line="+19"/>
        <source>Zorva HQ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Notebook</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pathwick</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Mail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Patches</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Credits</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Exit</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Zorvapathwick</name>
    <message>
        <location filename="../src/browser/zorvapathwick.cpp" line="+55"/>
        <source>←</source>
        <extracomment>The back button&apos;s glyph</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>→</source>
        <extracomment>The forward button&apos;s glyph</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Forward</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>↻</source>
        <extracomment>The reload button&apos;s glyph</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Reload</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>✉</source>
        <extracomment>The mail button&apos;s glyph</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Open mail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Pathwick Homepage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+65"/>
        <source>%1 - Zorva Pathwick</source>
        <extracomment>The window title; %1 is the title of the page shown</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/browser/zorvapathwick.h" line="+39"/>
        <source>Blank</source>
        <extracomment>The label of a new tab until its page has a title</extracomment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>creditsWindow</name>
    <message>
        <location filename="../src/app/infowindows.cpp" line="+10"/>
        <source>CEO: Ambrel
Developer: Ambrel
Advertisement/Media: Ambrel

Version: 4
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+34"/>
        <source>Zorva HQ - Credits</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>patchesWindow</name>
    <message>
        <location line="-27"/>
        <source>Version: 4

Bug Fixes:
- http/https bug fixed

Changed:
- New tabs added to Pathwick</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+32"/>
        <source>Zorva HQ - Patches</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
