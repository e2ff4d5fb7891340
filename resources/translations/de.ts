<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>vel_dialog_saving</name>
    <message>
        <source>Saving...</source>
        <translation>Speichern...</translation>
    </message>
    <message>
        <source>Saving... please wait.</source>
        <translation>Speichern... bitte warten.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>%1s</source>
        <translation>%1s</translation>
    </message>
    <message>
        <source>%1s / ~%2s</source>
        <translation>%1s / ~%2s</translation>
    </message>
</context>
<context>
    <name>vel_dialog_settings</name>
    <message>
        <source>You can optionally reserve a certain amount of memory to keep the most recent images loaded for faster switching between them.
The memory is an upper limit and not immediatly reserved. Also only up to 95% of physical memory will be used.</source>
        <translation>Optional kann Speicher reserviert werden, um die zuletzt geladenen Bilder für schnelleres Wechseln zu behalten.
Der Speicher ist eine Obergrenze und wird nicht sofort reserviert. Es werden höchstens 95% des physischen Speichers genutzt.</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Output Format:</source>
        <translation>Ausgabeformat:</translation>
    </message>
    <message>
        <source>Compression:</source>
        <translation>Kompression:</translation>
    </message>
    <message>
        <source>Quality:</source>
        <translation>Qualität:</translation>
    </message>
    <message>
        <source>Suffix for output files:</source>
        <translation>Endung für Ausgabedateien:</translation>
    </message>
    <message>
        <source>Reopen last files on program start</source>
        <translation>Letzte Dateien beim Programmstart wieder öffnen</translation>
    </message>
    <message>
        <source>Append background name to filename</source>
        <translation>Hintergrundnamen an Dateinamen anhängen</translation>
    </message>
    <message>
        <source>Keep brush when switching images</source>
        <translation>Pinsel beim Bildwechsel behalten</translation>
    </message>
    <message>
        <source>Mouse wheel speed:</source>
        <translation>Mausrad-Geschwindigkeit:</translation>
    </message>
    <message>
        <source>Use custom CPU core count:</source>
        <translation>Eigene Anzahl Prozessorkerne verwenden:</translation>
    </message>
    <message>
        <source>Enable Detect Newcomer Limiter</source>
        <translation>Begrenzung für neue Bilder aktivieren</translation>
    </message>
    <message>
        <source>A cost saving feature that disables the automatic AI mask calculation checkbox
and shows a warning when a lot (&gt;36) of new images are detected and processed.</source>
        <translation>Eine Sparfunktion, die die automatische KI-Maskenberechnung abschaltet
und warnt, wenn sehr viele (&gt;36) neue Bilder erkannt und verarbeitet werden.</translation>
    </message>
    <message>
        <source>Some color profiles are not compatible with all output formats.
In this case another color profile must be used. Use:</source>
        <translation>Manche Farbprofile passen nicht zu allen Ausgabeformaten.
Dann muss ein anderes Farbprofil verwendet werden. Verwende:</translation>
    </message>
    <message>
        <source>Enable color management for the external view</source>
        <translation>Farbmanagement für die externe Ansicht aktivieren</translation>
    </message>
    <message>
        <source>Only enable this if the monitor that displays the external view is calibrated.
This slows down the application a little bit.
If this option is disabled the external view uses the color profile of the main viewport.</source>
        <translation>Nur aktivieren, wenn der Monitor der externen Ansicht kalibriert ist.
Das verlangsamt die Anwendung etwas.
Ist die Option aus, nutzt die externe Ansicht das Farbprofil der Hauptansicht.</translation>
    </message>
    <message>
        <source>Auto save only immediately after loading an image</source>
        <translation>Automatisch nur direkt nach dem Laden eines Bildes speichern</translation>
    </message>
    <message>
        <source>When this option is active the &quot;Auto Save&quot; feature will only save the result directly after an image has been loaded.
This means that changes to the image are not saved. This mode is only for some special usage cases like photo booths.
Unchecked (the default) means that the image is saved before loading another image or quitting the application.</source>
        <translation>Ist diese Option aktiv, speichert &quot;Auto Save&quot; das Ergebnis nur direkt nach dem Laden eines Bildes.
Änderungen am Bild werden also nicht gespeichert. Dieser Modus ist nur für Sonderfälle wie Fotoboxen gedacht.
Aus (Standard) bedeutet, dass das Bild vor dem Laden eines anderen Bildes oder dem Beenden gespeichert wird.</translation>
    </message>
    <message>
        <source>Clears the fallback brush.</source>
        <translation>Leert den Ersatzpinsel.</translation>
    </message>
    <message>
        <source>Fallback brush:</source>
        <translation>Ersatzpinsel:</translation>
    </message>
    <message>
        <source>Language:</source>
        <translation>Sprache:</translation>
    </message>
    <message>
        <source>Transparency grid size:</source>
        <translation>Größe des Transparenzrasters:</translation>
    </message>
    <message>
        <source>Transparency grid colors:</source>
        <translation>Farben des Transparenzrasters:</translation>
    </message>
    <message>
        <source>Remove color information of fully transparent pixels</source>
        <translation>Farbinformation vollständig transparenter Pixel entfernen</translation>
    </message>
    <message>
        <source>Fills all fully transparent pixels (A: 0) with white. Often improves file size and/or saving time.</source>
        <translation>Füllt alle vollständig transparenten Pixel (A: 0) mit Weiß. Verbessert oft Dateigröße und/oder Speicherzeit.</translation>
    </message>
    <message>
        <source>Pick Tarnwick color metadata</source>
        <translation>Tarnwick-Farbmetadaten übernehmen</translation>
    </message>
    <message>
        <source>Last images buffer (in MB):</source>
        <translation>Puffer für letzte Bilder (in MB):</translation>
    </message>
    <message>
        <source>Use HD mode for background removal when available</source>
        <translation>HD-Modus für die Hintergrundentfernung verwenden, wenn verfügbar</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>Ok</translation>
    </message>
    <message>
        <source>Open Fallback Brush</source>
        <translation>Ersatzpinsel öffnen</translation>
    </message>
    <message>
        <source>Brush (*.brush)</source>
        <translation>Pinsel (*.brush)</translation>
    </message>
    <message>
        <source>Currently a total of %1 MB of %2 MB physical memory are available.
%3 currently uses %4 MB. With a full buffer and the currently
loaded images it would use %5 MB</source>
        <translation>Derzeit sind %1 MB von %2 MB physischem Speicher verfügbar.
%3 belegt derzeit %4 MB. Mit vollem Puffer und den derzeit
geladenen Bildern wären es %5 MB</translation>
    </message>
    <message>
        <source> which is %1% of the available memory.</source>
        <translation>, das sind %1% des verfügbaren Speichers.</translation>
    </message>
    <message>
        <source>Invalid Selection</source>
        <translation>Ungültige Auswahl</translation>
    </message>
    <message>
        <source>You need to select at least one output format.</source>
        <translation>Es muss mindestens ein Ausgabeformat gewählt sein.</translation>
    </message>
    <message>
        <source>Invalid PNG Compression Setting</source>
        <translation>Ungültige PNG-Kompression</translation>
    </message>
    <message>
        <source>PNG Compression Strength Setting not recognized.
Enter a number between 0 and 9.</source>
        <translation>PNG-Kompressionsstärke nicht erkannt.
Geben Sie eine Zahl zwischen 0 und 9 ein.</translation>
    </message>
    <message>
        <source>Invalid JPEG Quality Setting</source>
        <translation>Ungültige JPEG-Qualität</translation>
    </message>
    <message>
        <source>JPEG Quality Setting not recognized.
Enter a number between 1 and 100.</source>
        <translation>JPEG-Qualität nicht erkannt.
Geben Sie eine Zahl zwischen 1 und 100 ein.</translation>
    </message>
</context>
</TS>
