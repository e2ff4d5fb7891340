<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>QObject</name>
    <message>
        <source>Out Of Memory while creating an image.</source>
        <translation>Nicht genügend Arbeitsspeicher beim Anlegen eines Bildes.</translation>
    </message>
    <message>
        <source>There seems to be not enough usable memory.
You can work with smaller images or use a 64-bit version of this program to avoid this problem. %1 %2</source>
        <translation>Es scheint nicht genügend nutzbarer Arbeitsspeicher vorhanden zu sein.
Arbeiten Sie mit kleineren Bildern oder verwenden Sie eine 64-Bit-Version dieses Programms, um das Problem zu vermeiden. %1 %2</translation>
    </message>
    <message>
        <source>Fatal error</source>
        <translation>Schwerer Fehler</translation>
    </message>
    <message>
        <source>%1 encountered a fatal error and must be terminated:
%2</source>
        <translation>%1 ist auf einen schweren Fehler gestoßen und muss beendet werden:
%2</translation>
    </message>
    <message>
        <source>Application language changed</source>
        <translation>Anwendungssprache geändert</translation>
    </message>
    <message>
        <source>The application language has been changed.
The application needs to be restarted to use the new language.</source>
        <translation>Die Anwendungssprache wurde geändert.
Die Anwendung muss neu gestartet werden, um die neue Sprache zu verwenden.</translation>
    </message>
    <message>
        <source>Continue working</source>
        <translation>Weiterarbeiten</translation>
    </message>
    <message>
        <source>Quit now</source>
        <translation>Jetzt beenden</translation>
    </message>
</context>
<context>
    <name>metadata_spec</name>
    <message>
        <source>Not Set</source>
        <translation>Nicht gesetzt</translation>
    </message>
    <message>
        <source>Boolean</source>
        <translation>Wahrheitswert</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>Zahl</translation>
    </message>
    <message>
        <source>String</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>Farbe</translation>
    </message>
    <message>
        <source>Rectangle</source>
        <translation>Rechteck</translation>
    </message>
</context>
<context>
    <name>zev::application_log</name>
    <message>
        <source>Application Log</source>
        <translation>Anwendungsprotokoll</translation>
    </message>
    <message>
        <source>Save to disk</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Clear log</source>
        <translation>Protokoll leeren</translation>
    </message>
    <message>
        <source>Network report</source>
        <translation>Netzwerkbericht</translation>
    </message>
    <message>
        <source>Clear application logs</source>
        <translation>Anwendungsprotokolle leeren</translation>
    </message>
    <message>
        <source>Do you really want to clear the application logs?</source>
        <translation>Wollen Sie die Anwendungsprotokolle wirklich leeren?</translation>
    </message>
    <message>
        <source>Application logs saved</source>
        <translation>Anwendungsprotokolle gespeichert</translation>
    </message>
    <message>
        <source>The application logs were saved to
%1</source>
        <translation>Die Anwendungsprotokolle wurden gespeichert unter
%1</translation>
    </message>
    <message>
        <source>Failed to save application logs</source>
        <translation>Anwendungsprotokolle konnten nicht gespeichert werden</translation>
    </message>
    <message>
        <source>Can&apos;t save the application logs to
%1

You might not have write permission or the disk might be full.</source>
        <translation>Die Anwendungsprotokolle können nicht gespeichert werden unter
%1

Vielleicht fehlt die Schreibberechtigung oder der Datenträger ist voll.</translation>
    </message>
    <message>
        <source>Failed to write the complete application logs to
%1

Could only write %2/%3 bytes. The disk might be full.</source>
        <translation>Die Anwendungsprotokolle konnten nicht vollständig geschrieben werden nach
%1

Nur %2/%3 Bytes wurden geschrieben. Der Datenträger ist vielleicht voll.</translation>
    </message>
</context>
<context>
    <name>zev::dialog_3rd_part_lib_info</name>
    <message>
        <source>This software dynamically links to Qt which is licensed under the LGPL license.
The source code of the Qt SDK is available from The Qt Company and from your Linux distribution&apos;s source packages.</source>
        <translation>Diese Software ist dynamisch mit Qt gelinkt, das unter der LGPL-Lizenz steht.
Der Quellcode des Qt SDK ist bei The Qt Company und in den Quellpaketen Ihrer Linux-Distribution erhältlich.</translation>
    </message>
    <message>
        <source>About 3rd party libraries</source>
        <translation>Über Bibliotheken von Drittanbietern</translation>
    </message>
    <message>
        <source>%1 uses the following open source and/or 3rd party libraries:</source>
        <translation>%1 verwendet die folgenden Open-Source- und/oder Drittanbieter-Bibliotheken:</translation>
    </message>
</context>
<context>
    <name>zev::dialog_about</name>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>Webseite:</source>
        <translation>Webseite:</translation>
    </message>
    <message>
        <source>Click here for 3rd party library information</source>
        <translation>Hier klicken für Informationen zu Bibliotheken von Drittanbietern</translation>
    </message>
    <message>
        <source>Build revision</source>
        <translation>Build-Revision</translation>
    </message>
</context>
</TS>
