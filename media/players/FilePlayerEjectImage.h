#pragma once
// The eject button's image, one for every file player: resources/FilePlayerButton-Eject.png as
// three tiles (off, transition, on) tinted with the eject button's own theme colours. A theme
// edit ("PLRedrawButtonsNotification") drops it and posts kFilePlayerEjectImageReload, on which
// each file player dresses its button again (it is made anew from the new colours).
//
// Threads: dress on main (the theme copy is read there); the image under its own lock, a leaf.
#include <QImage>
#include <QString>

class ButtonUIObject;

extern const QString kFilePlayerEjectImageReload;   // "reloadFPButtonImagesNotification"

namespace FilePlayerEjectImage {

// The shared image, made from button's colours when there is none; null when a colour or the
// image is missing (logged).
QImage imageFor(const ButtonUIObject& button);
// Shows the image on button as three tiles side by side; nothing when there is none.
void dress(ButtonUIObject& button);

} // namespace FilePlayerEjectImage
