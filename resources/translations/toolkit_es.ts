<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>QObject</name>
    <message>
        <source>Out Of Memory while creating an image.</source>
        <translation>Memoria insuficiente al crear una imagen.</translation>
    </message>
    <message>
        <source>There seems to be not enough usable memory.
You can work with smaller images or use a 64-bit version of this program to avoid this problem. %1 %2</source>
        <translation>Parece que no hay suficiente memoria disponible.
Puede trabajar con imágenes más pequeñas o usar una versión de 64 bits de este programa para evitar este problema. %1 %2</translation>
    </message>
    <message>
        <source>Fatal error</source>
        <translation>Error fatal</translation>
    </message>
    <message>
        <source>%1 encountered a fatal error and must be terminated:
%2</source>
        <translation>%1 ha encontrado un error fatal y debe cerrarse:
%2</translation>
    </message>
    <message>
        <source>Application language changed</source>
        <translation>Idioma de la aplicación cambiado</translation>
    </message>
    <message>
        <source>The application language has been changed.
The application needs to be restarted to use the new language.</source>
        <translation>Se ha cambiado el idioma de la aplicación.
Es necesario reiniciar la aplicación para usar el nuevo idioma.</translation>
    </message>
    <message>
        <source>Continue working</source>
        <translation>Seguir trabajando</translation>
    </message>
    <message>
        <source>Quit now</source>
        <translation>Salir ahora</translation>
    </message>
</context>
<context>
    <name>metadata_spec</name>
    <message>
        <source>Not Set</source>
        <translation>Sin definir</translation>
    </message>
    <message>
        <source>Boolean</source>
        <translation>Booleano</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>Número</translation>
    </message>
    <message>
        <source>String</source>
        <translation>Texto</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>Color</translation>
    </message>
    <message>
        <source>Rectangle</source>
        <translation>Rectángulo</translation>
    </message>
</context>
<context>
    <name>zev::application_log</name>
    <message>
        <source>Application Log</source>
        <translation>Registro de la aplicación</translation>
    </message>
    <message>
        <source>Save to disk</source>
        <translation>Guardar en disco</translation>
    </message>
    <message>
        <source>Clear log</source>
        <translation>Borrar registro</translation>
    </message>
    <message>
        <source>Network report</source>
        <translation>Informe de red</translation>
    </message>
    <message>
        <source>Clear application logs</source>
        <translation>Borrar los registros de la aplicación</translation>
    </message>
    <message>
        <source>Do you really want to clear the application logs?</source>
        <translation>¿Realmente desea borrar los registros de la aplicación?</translation>
    </message>
    <message>
        <source>Application logs saved</source>
        <translation>Registros de la aplicación guardados</translation>
    </message>
    <message>
        <source>The application logs were saved to
%1</source>
        <translation>Los registros de la aplicación se han guardado en
%1</translation>
    </message>
    <message>
        <source>Failed to save application logs</source>
        <translation>Error al guardar los registros de la aplicación</translation>
    </message>
    <message>
        <source>Can&apos;t save the application logs to
%1

You might not have write permission or the disk might be full.</source>
        <translation>No se pueden guardar los registros de la aplicación en
%1

Es posible que no tenga permiso de escritura o que el disco esté lleno.</translation>
    </message>
    <message>
        <source>Failed to write the complete application logs to
%1

Could only write %2/%3 bytes. The disk might be full.</source>
        <translation>No se han podido escribir completos los registros de la aplicación en
%1

Solo se han podido escribir %2/%3 bytes. Es posible que el disco esté lleno.</translation>
    </message>
</context>
<context>
    <name>zev::dialog_3rd_part_lib_info</name>
    <message>
        <source>This software dynamically links to Qt which is licensed under the LGPL license.
The source code of the Qt SDK is available from The Qt Company and from your Linux distribution&apos;s source packages.</source>
        <translation>Este software se enlaza dinámicamente con Qt, que se distribuye bajo la licencia LGPL.
El código fuente del SDK de Qt está disponible en The Qt Company y en los paquetes de código fuente de su distribución de Linux.</translation>
    </message>
    <message>
        <source>About 3rd party libraries</source>
        <translation>Acerca de las bibliotecas de terceros</translation>
    </message>
    <message>
        <source>%1 uses the following open source and/or 3rd party libraries:</source>
        <translation>%1 utiliza las siguientes bibliotecas de código abierto y/o de terceros:</translation>
    </message>
</context>
<context>
    <name>zev::dialog_about</name>
    <message>
        <source>About</source>
        <translation>Acerca de</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Versión:</translation>
    </message>
    <message>
        <source>Webseite:</source>
        <translation>Sitio web:</translation>
    </message>
    <message>
        <source>Click here for 3rd party library information</source>
        <translation>Haga clic aquí para ver la información sobre las bibliotecas de terceros</translation>
    </message>
    <message>
        <source>Build revision</source>
        <translation>Revisión de compilación</translation>
    </message>
</context>
</TS>
