#include "winui/dialogs/dialog_units.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QProxyStyle>
#include <QStyle>
#include <QVariant>
#include <QWidget>
#include <algorithm>

namespace pastel::winui {

namespace {

constexpr const char* kUnitsProperty = "dialogUnits";
constexpr const char* kIdProperty = "ctlId";

QRect UnitsOf(const QWidget& widget) { return widget.property(kUnitsProperty).toRect(); }

// A one-line text control (check box, radio button, static text) whose text needs more room
// than its rectangle gives in this font.
bool IsTextControl(const QWidget& widget) {
  if (qobject_cast<const QLabel*>(&widget) != nullptr) return !static_cast<const QLabel&>(widget).wordWrap();
  return qobject_cast<const QAbstractButton*>(&widget) != nullptr && !widget.inherits("QPushButton");
}

// The rightmost pixel column a text control may reach: the dialog's edge, the edge of a frame
// or group box around it, or just before the next control to its right on the same rows.
int RightLimit(const QDialog& dialog, const QWidget& control) {
  const QRect own = control.geometry();
  int limit = dialog.width() - 1;
  for (const QWidget* other : dialog.findChildren<QWidget*>()) {
    if (other == &control || other->parentWidget() != control.parentWidget()) continue;
    const QRect box = other->geometry();
    if (box.contains(own)) {
      limit = std::min(limit, box.right() - 1);
    } else if (box.left() > own.right() && box.top() <= own.bottom() && box.bottom() >= own.top()) {
      limit = std::min(limit, box.left() - 2);
    }
  }
  return limit;
}

// The lowest pixel row a text of several lines may reach: the dialog's edge, the edge of a frame
// or group box around it, or just above the next control below it that shares its columns.
int BottomLimit(const QDialog& dialog, const QWidget& control) {
  const QRect own = control.geometry();
  int limit = dialog.height() - 1;
  for (const QWidget* other : dialog.findChildren<QWidget*>()) {
    if (other == &control || other->parentWidget() != control.parentWidget()) continue;
    const QRect box = other->geometry();
    if (box.contains(own)) {
      limit = std::min(limit, box.bottom() - 1);
    } else if (box.top() > own.bottom() && box.left() <= own.right() && box.right() >= own.left()) {
      limit = std::min(limit, box.top() - 1);
    }
  }
  return limit;
}

// Check boxes and radio buttons keep a gap of half a horizontal base unit between the box and
// the text, about what the rectangles were drawn for (the toolkit's own gap is wider).
class DialogControlStyle : public QProxyStyle {
 public:
  explicit DialogControlStyle(int labelSpacing) : labelSpacing_(labelSpacing) {}
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if (metric == PM_CheckBoxLabelSpacing || metric == PM_RadioButtonLabelSpacing) return labelSpacing_;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

 private:
  int labelSpacing_;
};

void SetLetterSpacing(QWidget& widget, int percent) {
  QFont font = widget.font();
  font.setLetterSpacing(QFont::PercentageSpacing, percent);
  widget.setFont(font);
}

bool LinesFit(const QLabel& label) { return label.heightForWidth(label.width()) <= label.height(); }

// A text of several lines (a note) that needs more lines in this font than its rectangle holds
// grows downwards into free room; where that is not enough its letters move closer, down to
// kTightestLetterSpacing percent, and then its font gets smaller, down to
// kSmallestWrappedTextSize percent, until every line shows.
void FitWrappedText(const QDialog& dialog, QLabel& label) {
  if (LinesFit(label)) return;
  const int room = BottomLimit(dialog, label) - label.y() + 1;
  label.resize(label.width(), std::max(label.height(), std::min(room, label.heightForWidth(label.width()))));
  for (int percent = 99; percent >= kTightestLetterSpacing && !LinesFit(label); --percent) {
    SetLetterSpacing(label, percent);
  }
  const qreal normal = label.font().pointSizeF();
  for (int percent = 98; percent >= kSmallestWrappedTextSize && !LinesFit(label) && normal > 0; percent -= 2) {
    QFont font = label.font();
    font.setPointSizeF(normal * percent / 100);
    label.setFont(font);
  }
}

// Fonts differ from the ones the rectangles were drawn for: a text control grows to the width
// its text asks for as far as there is free room, and never shrinks; where the room ends first,
// or the dialog's edge cuts the text, its letters move closer together, down to
// kTightestLetterSpacing percent.
void FitTextControls(QDialog& dialog, BaseUnits base) {
  auto* style = new DialogControlStyle(std::max(2, base.x / 2));
  style->setParent(&dialog);
  for (QWidget* widget : dialog.findChildren<QWidget*>()) {
    if (!widget->property(kUnitsProperty).isValid()) continue;
    if (auto* label = qobject_cast<QLabel*>(widget); label != nullptr && label->wordWrap()) {
      FitWrappedText(dialog, *label);
      continue;
    }
    if (!IsTextControl(*widget)) continue;
    if (qobject_cast<QAbstractButton*>(widget) != nullptr) widget->setStyle(style);
    const QRect own = widget->geometry();
    const int room = RightLimit(dialog, *widget) - own.left() + 1;
    const int wanted = TextControlWidth(*widget);
    if (wanted > own.width() && room > own.width()) widget->resize(std::min(wanted, room), own.height());
    // A rectangle may reach beyond the dialog's edge; only the part inside shows.
    const int shown = std::min(widget->width(), room);
    for (int percent = 99; percent >= kTightestLetterSpacing && TextControlWidth(*widget) > shown; --percent) {
      SetLetterSpacing(*widget, percent);
    }
  }
}

}  // namespace

BaseUnits BaseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return BaseUnits{(letters / 26 + 1) / 2, metrics.height()};
}

QPoint ToPixels(QPoint units, BaseUnits base) {
  return QPoint((units.x() * base.x + 2) / 4, (units.y() * base.y + 4) / 8);
}

QRect ToPixels(const QRect& units, BaseUnits base) {
  const QPoint topLeft = ToPixels(units.topLeft(), base);
  const QPoint size = ToPixels(QPoint(units.width(), units.height()), base);
  return QRect(topLeft, QSize(size.x(), size.y()));
}

void PlaceFromDialogUnits(QDialog& dialog, const QWidget* owner) {
  const BaseUnits base = BaseUnitsOf(dialog.font());
  for (QWidget* widget : dialog.findChildren<QWidget*>()) {
    if (!widget->property(kUnitsProperty).isValid()) continue;
    QRect pixels = ToPixels(UnitsOf(*widget), base);
    // A widget inside another one (a group box) still carries dialog coordinates; Qt wants
    // them relative to its parent.
    const QWidget* parent = widget->parentWidget();
    if (parent != &dialog && parent->property(kUnitsProperty).isValid()) {
      pixels.translate(-ToPixels(UnitsOf(*parent).topLeft(), base));
    }
    widget->setGeometry(pixels);
  }
  const QRect frame = ToPixels(UnitsOf(dialog), base);
  dialog.setFixedSize(frame.size());
  FitTextControls(dialog, base);
  const QWidget* main = owner;
  while (main != nullptr && main->parentWidget() != nullptr) main = main->parentWidget();
  const QPoint origin = main != nullptr ? main->window()->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
  dialog.move(origin + frame.topLeft());
}

QWidget* FindControl(const QWidget& dialog, int id) {
  for (QWidget* widget : dialog.findChildren<QWidget*>()) {
    if (ControlId(*widget) == id) return widget;
  }
  return nullptr;
}

int TextControlWidth(const QWidget& control) {
  const auto* button = qobject_cast<const QAbstractButton*>(&control);
  if (button == nullptr || button->inherits("QPushButton")) return control.sizeHint().width();
  // The toolkit's size hint adds room for a focus frame that the drawing does not need.
  const bool radio = button->inherits("QRadioButton");
  const QStyle* style = button->style();
  const int box = style->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth,
                                     nullptr, button);
  const int gap = style->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing,
                                     nullptr, button);
  return box + gap + button->fontMetrics().horizontalAdvance(button->text()) + 2;
}

int ControlId(const QWidget& widget) {
  const QVariant id = widget.property(kIdProperty);
  return id.isValid() ? id.toInt() : 0;
}

}  // namespace pastel::winui
