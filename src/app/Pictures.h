// The program's pictures: the toolbar's, the program's own and the error box's stop sign.
#pragma once

#include <QIcon>
#include <QPixmap>

class QPalette;
class QWidget;

namespace tessary::app {

// Whether a palette's window colour is dark: white stands out from it more than black does.
bool IsDarkPalette(const QPalette& palette);

// A toolbar button's picture by name ("open", "save", ...). It is drawn, each time, from the set
// made for the application's palette at that moment, the light one or the dark one, so the
// toolbar follows a palette the desktop changes while the program runs.
QIcon ToolbarPicture(const char* name);

// The program's own picture.
QIcon ProgramPicture();

// The error box's stop sign at the box's size and screen scale: the style's own picture where
// the style can draw it at that many pixels (an icon theme's, for one), the program's drawing
// of one where it cannot (Qt's own is a single 32-pixel bitmap, which a scaled screen blurs).
QPixmap StopSignPixmap(const QWidget& box);

}  // namespace tessary::app
