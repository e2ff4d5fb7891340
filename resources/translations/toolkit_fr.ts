<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>QObject</name>
    <message>
        <source>Out Of Memory while creating an image.</source>
        <translation>Mémoire insuffisante lors de la création d&apos;une image.</translation>
    </message>
    <message>
        <source>There seems to be not enough usable memory.
You can work with smaller images or use a 64-bit version of this program to avoid this problem. %1 %2</source>
        <translation>La mémoire utilisable semble insuffisante.
Travaillez avec des images plus petites ou utilisez une version 64 bits de ce programme pour éviter ce problème. %1 %2</translation>
    </message>
    <message>
        <source>Fatal error</source>
        <translation>Erreur fatale</translation>
    </message>
    <message>
        <source>%1 encountered a fatal error and must be terminated:
%2</source>
        <translation>%1 a rencontré une erreur fatale et doit être arrêté :
%2</translation>
    </message>
    <message>
        <source>Application language changed</source>
        <translation>Langue de l&apos;application modifiée</translation>
    </message>
    <message>
        <source>The application language has been changed.
The application needs to be restarted to use the new language.</source>
        <translation>La langue de l&apos;application a été modifiée.
L&apos;application doit être redémarrée pour utiliser la nouvelle langue.</translation>
    </message>
    <message>
        <source>Continue working</source>
        <translation>Continuer à travailler</translation>
    </message>
    <message>
        <source>Quit now</source>
        <translation>Quitter maintenant</translation>
    </message>
</context>
<context>
    <name>metadata_spec</name>
    <message>
        <source>Not Set</source>
        <translation>Non défini</translation>
    </message>
    <message>
        <source>Boolean</source>
        <translation>Booléen</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>String</source>
        <translation>Texte</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>Couleur</translation>
    </message>
    <message>
        <source>Rectangle</source>
        <translation>Rectangle</translation>
    </message>
</context>
<context>
    <name>zev::application_log</name>
    <message>
        <source>Application Log</source>
        <translation>Journal de l&apos;application</translation>
    </message>
    <message>
        <source>Save to disk</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>Clear log</source>
        <translation>Effacer le journal</translation>
    </message>
    <message>
        <source>Network report</source>
        <translation>Rapport réseau</translation>
    </message>
    <message>
        <source>Clear application logs</source>
        <translation>Effacer les journaux de l&apos;application</translation>
    </message>
    <message>
        <source>Do you really want to clear the application logs?</source>
        <translation>Voulez-vous vraiment effacer les journaux de l&apos;application ?</translation>
    </message>
    <message>
        <source>Application logs saved</source>
        <translation>Journaux de l&apos;application enregistrés</translation>
    </message>
    <message>
        <source>The application logs were saved to
%1</source>
        <translation>Les journaux de l&apos;application ont été enregistrés dans
%1</translation>
    </message>
    <message>
        <source>Failed to save application logs</source>
        <translation>Échec de l&apos;enregistrement des journaux de l&apos;application</translation>
    </message>
    <message>
        <source>Can&apos;t save the application logs to
%1

You might not have write permission or the disk might be full.</source>
        <translation>Impossible d&apos;enregistrer les journaux de l&apos;application dans
%1

Vous n&apos;avez peut-être pas le droit d&apos;écriture ou le disque est peut-être plein.</translation>
    </message>
    <message>
        <source>Failed to write the complete application logs to
%1

Could only write %2/%3 bytes. The disk might be full.</source>
        <translation>Impossible d&apos;écrire entièrement les journaux de l&apos;application dans
%1

Seuls %2/%3 octets ont été écrits. Le disque est peut-être plein.</translation>
    </message>
</context>
<context>
    <name>zev::dialog_3rd_part_lib_info</name>
    <message>
        <source>This software dynamically links to Qt which is licensed under the LGPL license.
The source code of the Qt SDK is available from The Qt Company and from your Linux distribution&apos;s source packages.</source>
        <translation>Ce logiciel est lié dynamiquement à Qt, distribué sous la licence LGPL.
Le code source du SDK Qt est disponible auprès de The Qt Company et dans les paquets source de votre distribution Linux.</translation>
    </message>
    <message>
        <source>About 3rd party libraries</source>
        <translation>À propos des bibliothèques tierces</translation>
    </message>
    <message>
        <source>%1 uses the following open source and/or 3rd party libraries:</source>
        <translation>%1 utilise les bibliothèques open source et/ou tierces suivantes :</translation>
    </message>
</context>
<context>
    <name>zev::dialog_about</name>
    <message>
        <source>About</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version :</translation>
    </message>
    <message>
        <source>Webseite:</source>
        <translation>Site web :</translation>
    </message>
    <message>
        <source>Click here for 3rd party library information</source>
        <translation>Cliquez ici pour les informations sur les bibliothèques tierces</translation>
    </message>
    <message>
        <source>Build revision</source>
        <translation>Révision de compilation</translation>
    </message>
</context>
</TS>
