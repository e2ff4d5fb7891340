<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Button in Navigator panel</name>
    <message>
        <source>Fit</source>
        <translation>Einpassen</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>The border is too big for the image size.
The image width and height values have to be at least twice as high as the border size value.</source>
        <translation>Der Rand ist zu groß für die Bildgröße.
Breite und Höhe des Bildes müssen mindestens doppelt so groß wie der Rand sein.</translation>
    </message>
    <message>
        <source>The AI mask of this photo did not come: %1.
Its output was not saved, so that no uncut picture stands in for its cut-out.</source>
        <translation>Die KI-Maske dieses Fotos kam nicht: %1.
Die Ausgabe wurde nicht gespeichert, damit kein unfreigestelltes Bild an die Stelle der Freistellung tritt.</translation>
    </message>
    <message>
        <source>not saved, its AI mask did not come (%1)</source>
        <translation>nicht gespeichert, die KI-Maske kam nicht (%1)</translation>
    </message>
    <message>
        <source>no machine-learning service could be reached</source>
        <translation>kein Machine-Learning-Dienst war erreichbar</translation>
    </message>
    <message>
        <source>the service gave no answer in time</source>
        <translation>der Dienst hat nicht rechtzeitig geantwortet</translation>
    </message>
    <message>
        <source>the service answered with an error: %1</source>
        <translation>der Dienst hat mit einem Fehler geantwortet: %1</translation>
    </message>
    <message>
        <source>the service answered with no mask of the photo&apos;s size</source>
        <translation>der Dienst hat keine Maske in der Größe des Fotos geliefert</translation>
    </message>
    <message>
        <source>Error: Saving failed at: %1</source>
        <translation>Fehler: Speichern fehlgeschlagen in: %1</translation>
    </message>
    <message>
        <source>Saving cancelled</source>
        <translation>Speichern abgebrochen</translation>
    </message>
    <message>
        <source>Not saved:
&quot;%1&quot;
The save was cancelled. The files not written stay there as they were.</source>
        <translation>Nicht gespeichert:
&quot;%1&quot;
Das Speichern wurde abgebrochen. Die nicht geschriebenen Dateien bleiben dort, wie sie waren.</translation>
    </message>
    <message>
        <source>Written: %1.</source>
        <translation>Geschrieben: %1.</translation>
    </message>
    <message>
        <source>Not written: %1.</source>
        <translation>Nicht geschrieben: %1.</translation>
    </message>
    <message>
        <source>Cancel leaves unwritten: %1.</source>
        <translation>Abbrechen lässt ungeschrieben: %1.</translation>
    </message>
    <message>
        <source>not saved, cancelled</source>
        <translation>nicht gespeichert, abgebrochen</translation>
    </message>
    <message>
        <source>Can&apos;t save at:
&quot;%1&quot;
Is the dir writeable and reachable? Is the drive plugged in / reachable?</source>
        <translation>Kann nicht speichern in:
&quot;%1&quot;
Ist der Ordner beschreibbar und erreichbar? Ist das Laufwerk angeschlossen / erreichbar?</translation>
    </message>
    <message>
        <source>There&apos;s no output image which could be saved.
You need to load a photo first.</source>
        <translation>Es gibt kein Ausgabebild, das gespeichert werden könnte.
Laden Sie zuerst ein Foto.</translation>
    </message>
    <message>
        <source>Save Image</source>
        <translation>Bild speichern</translation>
    </message>
    <message>
        <source>Saving failed: %1</source>
        <translation>Speichern fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Can&apos;t save:
&quot;%1&quot;
Is the dir writeable and reachable? Is the drive plugged in / reachable?</source>
        <translation>Kann nicht speichern:
&quot;%1&quot;
Ist der Ordner beschreibbar und erreichbar? Ist das Laufwerk angeschlossen / erreichbar?</translation>
    </message>
    <message>
        <source>There is no image loaded which could be removed.</source>
        <translation>Es ist kein Bild geladen, das entfernt werden könnte.</translation>
    </message>
    <message>
        <source>Delete image?</source>
        <translation>Bild löschen?</translation>
    </message>
    <message>
        <source>Do you really want to delete this photo, brush and saved results?</source>
        <translation>Wollen Sie dieses Foto, den Pinsel und die gespeicherten Ergebnisse wirklich löschen?</translation>
    </message>
    <message>
        <source>Some files could not be removed:
%1</source>
        <translation>Einige Dateien konnten nicht entfernt werden:
%1</translation>
    </message>
    <message>
        <source>Error while getting AI mask</source>
        <translation>Fehler beim Abrufen der KI-Maske</translation>
    </message>
    <message>
        <source>Error while getting AI mask: </source>
        <translation>Fehler beim Abrufen der KI-Maske: </translation>
    </message>
    <message>
        <source>Error while getting AI shadow</source>
        <translation>Fehler beim Abrufen des KI-Schattens</translation>
    </message>
    <message>
        <source>Error while getting AI shadow: </source>
        <translation>Fehler beim Abrufen des KI-Schattens: </translation>
    </message>
    <message>
        <source>The service gave no mask of the photo&apos;s size.</source>
        <translation>Der Dienst lieferte keine Maske in der Größe des Fotos.</translation>
    </message>
    <message>
        <source>The service gave no shadow of the photo&apos;s size.</source>
        <translation>Der Dienst lieferte keinen Schatten in der Größe des Fotos.</translation>
    </message>
    <message>
        <source>No background
image loaded.</source>
        <translation>Kein Hintergrund-
bild geladen.</translation>
    </message>
    <message>
        <source>Calculate All in Folder</source>
        <translation>Alle im Ordner berechnen</translation>
    </message>
    <message>
        <source>Background and Shadow</source>
        <translation>Hintergrund und Schatten</translation>
    </message>
    <message>
        <source>Set background to transparent</source>
        <translation>Hintergrund transparent</translation>
    </message>
    <message>
        <source>Set background to white</source>
        <translation>Hintergrund weiß</translation>
    </message>
    <message>
        <source>Set background to black</source>
        <translation>Hintergrund schwarz</translation>
    </message>
    <message>
        <source>Set background to loaded image</source>
        <translation>Hintergrund aus geladenem Bild</translation>
    </message>
    <message>
        <source>Load background image</source>
        <translation>Hintergrundbild laden</translation>
    </message>
    <message>
        <source>Load previous background (alphabetically)</source>
        <translation>Vorherigen Hintergrund laden (alphabetisch)</translation>
    </message>
    <message>
        <source>Load next background (alphabetically)</source>
        <translation>Nächsten Hintergrund laden (alphabetisch)</translation>
    </message>
    <message>
        <source>Blur: </source>
        <translation>Unschärfe: </translation>
    </message>
    <message>
        <source>Blur the background image</source>
        <translation>Das Hintergrundbild weichzeichnen</translation>
    </message>
    <message>
        <source>Tinting: </source>
        <translation>Tönung: </translation>
    </message>
    <message>
        <source>Changes the foreground color based on the colors in the background.</source>
        <translation>Ändert die Farbe des Vordergrunds anhand der Farben im Hintergrund.</translation>
    </message>
    <message>
        <source>Shadow Intensity:</source>
        <translation>Schattenstärke:</translation>
    </message>
    <message>
        <source>Changelog</source>
        <translation>Änderungen</translation>
    </message>
    <message>
        <source>Reset all values to their defaults</source>
        <translation>Alle Werte auf ihre Vorgaben zurücksetzen</translation>
    </message>
    <message>
        <source>Open the settings dialog</source>
        <translation>Den Einstellungsdialog öffnen</translation>
    </message>
    <message>
        <source>Show information about the application</source>
        <translation>Informationen über die Anwendung anzeigen</translation>
    </message>
    <message>
        <source>Show documentation, shortcuts and usage information</source>
        <translation>Dokumentation, Tastenkürzel und Hinweise zur Bedienung anzeigen</translation>
    </message>
    <message>
        <source>Switch to the photo view</source>
        <translation>Zur Fotoansicht wechseln</translation>
    </message>
    <message>
        <source>Switch to the mask view</source>
        <translation>Zur Maskenansicht wechseln</translation>
    </message>
    <message>
        <source>Switch to the background view</source>
        <translation>Zur Hintergrundansicht wechseln</translation>
    </message>
    <message>
        <source>Switch to the composite view</source>
        <translation>Zur zusammengesetzten Ansicht wechseln</translation>
    </message>
    <message>
        <source>Switch to the output view</source>
        <translation>Zur Ausgabeansicht wechseln</translation>
    </message>
    <message>
        <source>Delete the current photo and saved image.</source>
        <translation>Das aktuelle Foto und das gespeicherte Bild löschen.</translation>
    </message>
    <message>
        <source>Save this photo</source>
        <translation>Dieses Foto speichern</translation>
    </message>
    <message>
        <source>Process all photos from this folder</source>
        <translation>Alle Fotos dieses Ordners verarbeiten</translation>
    </message>
    <message>
        <source>Delete all brush files?</source>
        <translation>Alle Pinseldateien löschen?</translation>
    </message>
    <message>
        <source>Veltrim saves drawn brushes and some other information in files ending with .brush.
Do you want to remove all .brush files in &quot;%1&quot;?</source>
        <translation>Veltrim speichert gezeichnete Pinsel und einige weitere Informationen in Dateien mit der Endung .brush.
Wollen Sie alle .brush-Dateien in &quot;%1&quot; entfernen?</translation>
    </message>
    <message>
        <source>Save current image?</source>
        <translation>Aktuelles Bild speichern?</translation>
    </message>
    <message>
        <source>You have activated the &quot;auto save&quot; function and the current image was not saved so far.
Do you want to save it before closing Veltrim?</source>
        <translation>Sie haben die Funktion &quot;Automatisch speichern&quot; aktiviert, und das aktuelle Bild wurde bisher nicht gespeichert.
Wollen Sie es vor dem Schließen von Veltrim speichern?</translation>
    </message>
    <message>
        <source>Image Manipulations</source>
        <translation>Bildbearbeitung</translation>
    </message>
    <message>
        <source>Rotation:</source>
        <translation>Drehung:</translation>
    </message>
    <message>
        <source>Rotate the image.
You can also hold the alt key in the view and rotate by moving the mouse while holding a mouse button.</source>
        <translation>Das Bild drehen.
Sie können auch in der Ansicht die Alt-Taste halten und durch Bewegen der Maus mit gedrückter Maustaste drehen.</translation>
    </message>
    <message>
        <source>Interpolated pixels</source>
        <translation>Interpolierte Pixel</translation>
    </message>
    <message>
        <source>Use bilinear interpolation when rotating instead of nearest neighbor (no interpolation).</source>
        <translation>Beim Drehen bilinear interpolieren statt den nächsten Nachbarn zu nehmen (keine Interpolation).</translation>
    </message>
    <message>
        <source>auto correct</source>
        <translation>automatisch ausrichten</translation>
    </message>
    <message>
        <source>Tries to automatically detect the rotation of the object and correct it.
Works best with symmetrical objects like bottles.</source>
        <translation>Versucht, die Drehung des Objekts automatisch zu erkennen und zu korrigieren.
Funktioniert am besten mit symmetrischen Objekten wie Flaschen.</translation>
    </message>
    <message>
        <source>Rotation Mode</source>
        <translation>Drehmodus</translation>
    </message>
    <message>
        <source>You can rotate the image by clicking and dragging your mouse in the view when this mode is active.
The angle depends on the angular change seen from the view center.
Hotkey: R</source>
        <translation>In diesem Modus können Sie das Bild durch Klicken und Ziehen mit der Maus in der Ansicht drehen.
Der Winkel hängt von der Winkeländerung aus Sicht der Ansichtsmitte ab.
Taste: R</translation>
    </message>
    <message>
        <source>Alignment Mode</source>
        <translation>Ausrichtmodus</translation>
    </message>
    <message>
        <source>Allows to align (rotate) the image with a vertical or horizontal element in the image.
Click on a starting and an end point.
Hotkey: T</source>
        <translation>Richtet das Bild (durch Drehen) an einem senkrechten oder waagerechten Element im Bild aus.
Klicken Sie auf einen Anfangs- und einen Endpunkt.
Taste: T</translation>
    </message>
    <message>
        <source>Artificial Shadow</source>
        <translation>Künstlicher Schatten</translation>
    </message>
    <message>
        <source>Mask</source>
        <translation>Maske</translation>
    </message>
    <message>
        <source>Calculate Mask</source>
        <translation>Maske berechnen</translation>
    </message>
    <message>
        <source>Creates a mask with AI based on the input image.</source>
        <translation>Erstellt mit KI eine Maske aus dem Eingabebild.</translation>
    </message>
    <message>
        <source>Auto Calculate</source>
        <translation>Automatisch berechnen</translation>
    </message>
    <message>
        <source>Always calculates an AI mask when an image is loaded.</source>
        <translation>Berechnet immer eine KI-Maske, wenn ein Bild geladen wird.</translation>
    </message>
    <message>
        <source>Creates a mask with AI based on the input image for every image
in the current folder that doesn&apos;t already have an AI mask.
While the folder is being processed, you can abort the process
and it will stop after the current image.</source>
        <translation>Erstellt mit KI eine Maske aus dem Eingabebild für jedes Bild
im aktuellen Ordner, das noch keine KI-Maske hat.
Während der Ordner verarbeitet wird, können Sie den Vorgang abbrechen;
er endet dann nach dem aktuellen Bild.</translation>
    </message>
    <message>
        <source>Shrink Mask</source>
        <translation>Maske beschneiden</translation>
    </message>
    <message>
        <source>Crop the photo by treating all pixels outside the red rectangle as fully transparent.
The cropping area can be adjusted by dragging the rectangle borders in the viewport.</source>
        <translation>Das Foto beschneiden: alle Pixel außerhalb des roten Rechtecks werden voll transparent.
Der Bereich lässt sich durch Ziehen der Rechteckkanten in der Ansicht anpassen.</translation>
    </message>
    <message>
        <source>Aspect Ratio:</source>
        <translation>Seitenverhältnis:</translation>
    </message>
    <message>
        <source>Sets and keeps the shrink rect size at this specified aspect ratio.</source>
        <translation>Setzt das Beschneidungsrechteck auf dieses Seitenverhältnis und hält es dabei.</translation>
    </message>
    <message>
        <source>Already exists</source>
        <translation>Bereits vorhanden</translation>
    </message>
    <message>
        <source>AI mask already calculated.
Do you want to recalculate it?</source>
        <translation>KI-Maske bereits berechnet.
Wollen Sie sie neu berechnen?</translation>
    </message>
    <message>
        <source>Please wait...</source>
        <translation>Bitte warten...</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Mark parts of the mask as fully transparent. Zoom the viewport for coarser/finer detailed masking.
Hotkey: 1</source>
        <translation>Teile der Maske als voll transparent markieren. Zoomen Sie die Ansicht für gröbere/feinere Maskierung.
Taste: 1</translation>
    </message>
    <message>
        <source>Mark parts of the mask as fully opaque. Zoom the viewport for coarser/finer detailed masking.
Hotkey: 2</source>
        <translation>Teile der Maske als voll deckend markieren. Zoomen Sie die Ansicht für gröbere/feinere Maskierung.
Taste: 2</translation>
    </message>
    <message>
        <source>Erase manual mask markings. Zoom the viewport for coarser/finer detailed erasing.
Hotkey: 3</source>
        <translation>Manuelle Maskenmarkierungen radieren. Zoomen Sie die Ansicht für gröberes/feineres Radieren.
Taste: 3</translation>
    </message>
    <message>
        <source>Copy manual mask markings</source>
        <translation>Manuelle Maskenmarkierungen kopieren</translation>
    </message>
    <message>
        <source>Paste manual mask markings</source>
        <translation>Manuelle Maskenmarkierungen einfügen</translation>
    </message>
    <message>
        <source>Highlight manual mask markings</source>
        <translation>Manuelle Maskenmarkierungen hervorheben</translation>
    </message>
    <message>
        <source>Clear manual mask markings</source>
        <translation>Manuelle Maskenmarkierungen löschen</translation>
    </message>
    <message>
        <source>Makes the brush fade more smoothly. The value is in pixel width from edge.
If the pen and the label here are colored red, the pen is too small to draw the desired smoothness.
Zoom out to draw with a bigger pen that can have such a big smoothness.</source>
        <translation>Lässt den Pinsel weicher auslaufen. Der Wert ist die Breite in Pixeln vom Rand.
Sind Stift und Beschriftung hier rot, ist der Stift zu klein für die gewünschte Weichheit.
Zoomen Sie heraus, um mit einem größeren Stift zu zeichnen, der diese Weichheit haben kann.</translation>
    </message>
    <message>
        <source>Brush smoothness:</source>
        <translation>Pinselweichheit:</translation>
    </message>
    <message>
        <source>Masks small groups of pixels to be fully transparent or opaque depending on whether they are inside or outside the subject. Pixel groups up to this size will be removed.</source>
        <translation>Macht kleine Pixelgruppen voll transparent oder deckend, je nachdem, ob sie innerhalb oder außerhalb des Objekts liegen. Pixelgruppen bis zu dieser Größe werden entfernt.</translation>
    </message>
    <message>
        <source>Increases the size of the mask / transparent areas. Can be used to remove unwanted artifacts at the edges.</source>
        <translation>Vergrößert die Maske / die transparenten Bereiche. Kann unerwünschte Artefakte an den Kanten entfernen.</translation>
    </message>
    <message>
        <source>Blurs the mask. Can be used to smooth sharp edges.</source>
        <translation>Zeichnet die Maske weich. Kann scharfe Kanten glätten.</translation>
    </message>
    <message>
        <source>In</source>
        <translation>Innen</translation>
    </message>
    <message>
        <source>Activates the alternate blur mode which only blurs towards opaque areas.
Useful to smooth out the edge without making fully transparent pixels semi transparent again.</source>
        <translation>Schaltet den alternativen Weichzeichner ein, der nur zu deckenden Bereichen hin weichzeichnet.
Nützlich, um die Kante zu glätten, ohne voll transparente Pixel wieder halbtransparent zu machen.</translation>
    </message>
    <message>
        <source>Dust remover:</source>
        <translation>Staubentferner:</translation>
    </message>
    <message>
        <source>Hole remover:</source>
        <translation>Lochentferner:</translation>
    </message>
    <message>
        <source>Mask enlarge:</source>
        <translation>Maske vergrößern:</translation>
    </message>
    <message>
        <source>Mask blur:</source>
        <translation>Maskenunschärfe:</translation>
    </message>
    <message>
        <source>Navigator</source>
        <translation>Navigator</translation>
    </message>
    <message>
        <source>Change the background brightness of the viewport</source>
        <translation>Die Hintergrundhelligkeit der Ansicht ändern</translation>
    </message>
    <message>
        <source>Open the external view.
The external view is a window that mirrors the viewport. It can be used e.g. to display a preview to the customer.</source>
        <translation>Die externe Ansicht öffnen.
Die externe Ansicht ist ein Fenster, das die Ansicht spiegelt. Sie kann z. B. dem Kunden eine Vorschau zeigen.</translation>
    </message>
    <message>
        <source>Pick a color for use in Tarnwick. Left click to pick, press Escape to abort.</source>
        <translation>Eine Farbe für Tarnwick aufnehmen. Linksklick nimmt auf, Escape bricht ab.</translation>
    </message>
    <message>
        <source>Show the subjects bounding box as a turquoise rectangle which snaps to the first pixel which is not fully transparent.
When the background mode is set to black, white or transparent, this area is significant for all Output Size modes but the first.</source>
        <translation>Den Begrenzungsrahmen des Objekts als türkises Rechteck zeigen, das am ersten nicht voll transparenten Pixel einrastet.
Ist der Hintergrund schwarz, weiß oder transparent, zählt dieser Bereich für alle Ausgabegrößen außer der ersten.</translation>
    </message>
    <message>
        <source>Change the viewport zoom level to the selected percentage</source>
        <translation>Die Zoomstufe der Ansicht auf den gewählten Prozentwert setzen</translation>
    </message>
    <message>
        <source>Set the viewport zoom level to 100%
(each image pixel has the size of a screen pixel, &quot;1:1&quot;)</source>
        <translation>Die Zoomstufe der Ansicht auf 100% setzen
(jedes Bildpixel hat die Größe eines Bildschirmpixels, &quot;1:1&quot;)</translation>
    </message>
    <message>
        <source>Fix the image into the viewport</source>
        <translation>Das Bild in die Ansicht einpassen</translation>
    </message>
    <message>
        <source>Move to change the viewport zoom level</source>
        <translation>Ziehen, um die Zoomstufe der Ansicht zu ändern</translation>
    </message>
    <message>
        <source>Photo</source>
        <translation>Foto</translation>
    </message>
    <message>
        <source>Shift</source>
        <translation>Verschieben</translation>
    </message>
    <message>
        <source>Scale</source>
        <translation>Skalieren</translation>
    </message>
    <message>
        <source>Load a photo. This is the photo taken with a regular lighting setup.</source>
        <translation>Ein Foto laden. Das ist das Foto, das mit normaler Beleuchtung aufgenommen wurde.</translation>
    </message>
    <message>
        <source>Load previous photo (alphabetically)</source>
        <translation>Vorheriges Foto laden (alphabetisch)</translation>
    </message>
    <message>
        <source>Load next photo (alphabetically)</source>
        <translation>Nächstes Foto laden (alphabetisch)</translation>
    </message>
    <message>
        <source>Shift foreground image relative to the background image</source>
        <translation>Vordergrundbild gegenüber dem Hintergrundbild verschieben</translation>
    </message>
    <message>
        <source>Fit the foreground image into the background image</source>
        <translation>Vordergrundbild in das Hintergrundbild einpassen</translation>
    </message>
    <message>
        <source>Scale foreground image relative to the background image</source>
        <translation>Vordergrundbild gegenüber dem Hintergrundbild skalieren</translation>
    </message>
    <message>
        <source>Detect Newcomer</source>
        <translation>Neue Bilder erkennen</translation>
    </message>
    <message>
        <source>Automatically open new images when they appear in the folder of the currently loaded photo.
All current settings will be transferred to the new photo.</source>
        <translation>Neue Bilder automatisch öffnen, sobald sie im Ordner des aktuell geladenen Fotos erscheinen.
Alle aktuellen Einstellungen werden auf das neue Foto übertragen.</translation>
    </message>
    <message>
        <source>Auto Save</source>
        <translation>Automatisch speichern</translation>
    </message>
    <message>
        <source>Automatically save the composite image before loading a new photo</source>
        <translation>Das zusammengesetzte Bild vor dem Laden eines neuen Fotos automatisch speichern</translation>
    </message>
    <message>
        <source>Ignore orientation</source>
        <translation>Ausrichtung ignorieren</translation>
    </message>
    <message>
        <source>Ignore orientation the photo was taken with when loading it.</source>
        <translation>Die Aufnahmeausrichtung des Fotos beim Laden ignorieren.</translation>
    </message>
    <message>
        <source>LUT:</source>
        <translation>LUT:</translation>
    </message>
    <message>
        <source>Load a lookup table with will be applied to the foreground image</source>
        <translation>Eine Farbtabelle laden, die auf das Vordergrundbild angewendet wird</translation>
    </message>
    <message>
        <source>Remove loaded lookup table</source>
        <translation>Geladene Farbtabelle entfernen</translation>
    </message>
    <message>
        <source>Enable/Disable loaded lookup table</source>
        <translation>Geladene Farbtabelle ein-/ausschalten</translation>
    </message>
    <message>
        <source>Adjust lookup table intensity</source>
        <translation>Stärke der Farbtabelle einstellen</translation>
    </message>
    <message>
        <source>Open Lookup Table</source>
        <translation>Farbtabelle öffnen</translation>
    </message>
    <message>
        <source>LUT Files (*.cube *.3dl *.zevlut)</source>
        <translation>LUT-Dateien (*.cube *.3dl *.zevlut)</translation>
    </message>
    <message>
        <source>Metadata variable not found.</source>
        <translation>Metadatenvariable nicht gefunden.</translation>
    </message>
    <message>
        <source>Metadata variable not compatible.</source>
        <translation>Metadatenvariable nicht kompatibel.</translation>
    </message>
    <message>
        <source>IPC command failed.</source>
        <translation>IPC-Befehl fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Unknown error (%1).</source>
        <translation>Unbekannter Fehler (%1).</translation>
    </message>
    <message>
        <source>Can&apos;t set metadata</source>
        <translation>Metadaten können nicht gesetzt werden</translation>
    </message>
    <message>
        <source>Can&apos;t set metadata variable:
%1

Please make sure you have selected a valid color variable in the settings dialog.</source>
        <translation>Die Metadatenvariable kann nicht gesetzt werden:
%1

Bitte stellen Sie sicher, dass Sie im Einstellungsdialog eine gültige Farbvariable gewählt haben.</translation>
    </message>
    <message>
        <source>Startup failed</source>
        <translation>Start fehlgeschlagen</translation>
    </message>
    <message>
        <source>The IPC remote mode failed to start.
Error: %1 (%2)</source>
        <translation>Der IPC-Fernsteuerungsmodus konnte nicht starten.
Fehler: %1 (%2)</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Select image output directory. All processed images will be saved into this folder.</source>
        <translation>Ausgabeordner wählen. Alle verarbeiteten Bilder werden in diesem Ordner gespeichert.</translation>
    </message>
    <message>
        <source>Output Size</source>
        <translation>Ausgabegröße</translation>
    </message>
    <message>
        <source>Keep original size</source>
        <translation>Originalgröße beibehalten</translation>
    </message>
    <message>
        <source>Save the result in the size of the loaded foreground photo (background mode black, white or transparent) or in the size of the background photo</source>
        <translation>Das Ergebnis in der Größe des geladenen Vordergrundfotos (Hintergrund schwarz, weiß oder transparent) oder in der Größe des Hintergrundfotos speichern</translation>
    </message>
    <message>
        <source>Subject size relative options:</source>
        <translation>Optionen relativ zur Objektgröße:</translation>
    </message>
    <message>
        <source>Use Shrink Mask rectangle instead of automatic
bounding box to determine subject size</source>
        <translation>Das Beschneidungsrechteck statt des automatischen
Begrenzungsrahmens für die Objektgröße verwenden</translation>
    </message>
    <message>
        <source>X:</source>
        <translation>X:</translation>
    </message>
    <message>
        <source>Save the image in a specific size.
When the background mode is black, white or transparent, you can add some space around the cropped subject.
The bounding box of the subject can be displayed by the turquoise rectangle button.</source>
        <translation>Das Bild in einer bestimmten Größe speichern.
Ist der Hintergrund schwarz, weiß oder transparent, können Sie Platz um das beschnittene Objekt hinzufügen.
Der Begrenzungsrahmen des Objekts lässt sich mit der türkisen Rechteck-Schaltfläche anzeigen.</translation>
    </message>
    <message>
        <source>Y:</source>
        <translation>Y:</translation>
    </message>
    <message>
        <source>Fit</source>
        <comment>Mode in Save panel</comment>
        <translation>Einpassen</translation>
    </message>
    <message>
        <source>Fill</source>
        <comment>Mode in Save panel</comment>
        <translation>Füllen</translation>
    </message>
    <message>
        <source>Select scaling mode.
Fit: Keep aspect ratio of the subjects bounding box and fit it into the specified size as large as possible.
Fill: Same as Fit and fill the canvas with the background color to the specified size.</source>
        <translation>Skalierungsart wählen.
Einpassen: Das Seitenverhältnis des Begrenzungsrahmens beibehalten und ihn so groß wie möglich in die angegebene Größe einpassen.
Füllen: Wie Einpassen, dazu die Fläche mit der Hintergrundfarbe auf die angegebene Größe füllen.</translation>
    </message>
    <message>
        <source>incl. padding:</source>
        <translation>inkl. Rand:</translation>
    </message>
    <message>
        <source>px</source>
        <translation>px</translation>
    </message>
    <message>
        <source>%</source>
        <translation>%</translation>
    </message>
    <message>
        <source>Keep size of subject</source>
        <translation>Objektgröße beibehalten</translation>
    </message>
    <message>
        <source>Crop the resulting image to the first pixel which is not fully transparent and add a margin around the subject if needed.
The bounding box of the subject can be displayed by the turquoise rectangle button.</source>
        <translation>Das Ergebnis auf den ersten nicht voll transparenten Pixel zuschneiden und bei Bedarf einen Rand um das Objekt hinzufügen.
Der Begrenzungsrahmen des Objekts lässt sich mit der türkisen Rechteck-Schaltfläche anzeigen.</translation>
    </message>
    <message>
        <source>plus margin:</source>
        <translation>plus Rand:</translation>
    </message>
    <message>
        <source>Keep size, only center subject</source>
        <translation>Größe beibehalten, nur Objekt zentrieren</translation>
    </message>
    <message>
        <source>Crop the subject and center it in a canvas which has the size of the original image.
The bounding box of the subject can be displayed by the turquoise rectangle button.</source>
        <translation>Das Objekt zuschneiden und in einer Fläche von der Größe des Originalbildes zentrieren.
Der Begrenzungsrahmen des Objekts lässt sich mit der türkisen Rechteck-Schaltfläche anzeigen.</translation>
    </message>
    <message>
        <source>choose directory to save images to</source>
        <translation>Ordner zum Speichern der Bilder wählen</translation>
    </message>
    <message>
        <source>Keep original size (%1x%2 - aspect ratio: %3:%4)</source>
        <translation>Originalgröße beibehalten (%1x%2 - Seitenverhältnis: %3:%4)</translation>
    </message>
    <message>
        <source>Theme</source>
        <translation>Thema</translation>
    </message>
    <message>
        <source>Create a new theme from current lookup table (Photo section) and background image</source>
        <translation>Ein neues Thema aus der aktuellen Farbtabelle (Abschnitt Foto) und dem Hintergrundbild erstellen</translation>
    </message>
    <message>
        <source>Delete theme?</source>
        <translation>Thema löschen?</translation>
    </message>
    <message>
        <source>Are you sure you want to delete this theme?</source>
        <translation>Wollen Sie dieses Thema wirklich löschen?</translation>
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
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>No web browser could be started to show the help page.
You can open it yourself:
%1</source>
        <translation>Es konnte kein Webbrowser gestartet werden, um die Hilfeseite zu zeigen.
Sie können sie selbst öffnen:
%1</translation>
    </message>
    <message>
        <source>The help page could not be written to the cache folder, so it cannot be shown.</source>
        <translation>Die Hilfeseite konnte nicht in den Cache-Ordner geschrieben werden und kann daher nicht gezeigt werden.</translation>
    </message>
</context>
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
<context>
    <name>widget_theme</name>
    <message>
        <source>Apply theme (loads lookup table and background image)</source>
        <translation>Thema anwenden (lädt Farbtabelle und Hintergrundbild)</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Update theme with current lookup table (Photo section) and background image</source>
        <translation>Thema mit der aktuellen Farbtabelle (Abschnitt Foto) und dem Hintergrundbild aktualisieren</translation>
    </message>
    <message>
        <source>Delete theme</source>
        <translation>Thema löschen</translation>
    </message>
</context>
</TS>
