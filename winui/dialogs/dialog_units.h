// Dialog geometry in dialog units, as the forms give it: a horizontal unit is a quarter of the
// dialog font's average character width, a vertical unit an eighth of its height. Every form
// widget carries its rectangle in dialog units (the "dialogUnits" property, relative to the
// dialog's client area) and a control identifier where the code addresses it ("ctlId").
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>

class QDialog;
class QWidget;

namespace pastel::winui {

// The font's base units: half the rounded-up average width of 'A'..'Z' and 'a'..'z' (so that
// four horizontal units make one average character), and the line height.
struct BaseUnits {
  int x = 0;
  int y = 0;
};
BaseUnits BaseUnitsOf(const QFont& font);

QPoint ToPixels(QPoint dialogUnits, BaseUnits base);
QRect ToPixels(const QRect& dialogUnits, BaseUnits base);

// Places every widget of dialog from its dialog units in the dialog's font, fits the text
// controls to their texts as far as there is room (the texts of several lines to their lines),
// and gives the dialog its fixed client size;
// moves the dialog to its position relative to the client area of the outermost window above
// owner (the main window), or to the screen's origin without owner.
void PlaceFromDialogUnits(QDialog& dialog, const QWidget* owner);

// The width a text control (check box, radio button, static text) needs to show all its text.
int TextControlWidth(const QWidget& control);
// How close PlaceFromDialogUnits may draw the letters of a text control that lacks room, in
// percent of their normal spacing.
constexpr int kTightestLetterSpacing = 90;
// How small PlaceFromDialogUnits may make the font of a text of several lines that needs more
// lines than it has room for, in percent of the dialog's font size.
constexpr int kSmallestWrappedTextSize = 80;

// The widget inside dialog whose control identifier is id, or nullptr.
QWidget* FindControl(const QWidget& dialog, int id);
int ControlId(const QWidget& widget);  // 0 when it has none

}  // namespace pastel::winui
