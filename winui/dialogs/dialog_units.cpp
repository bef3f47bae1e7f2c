#include "winui/dialogs/dialog_units.h"

#include <QDialog>
#include <QFontMetrics>
#include <QVariant>
#include <QWidget>

namespace pastel::winui {

namespace {

constexpr const char* kUnitsProperty = "dialogUnits";
constexpr const char* kIdProperty = "ctlId";

QRect UnitsOf(const QWidget& widget) { return widget.property(kUnitsProperty).toRect(); }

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

int ControlId(const QWidget& widget) {
  const QVariant id = widget.property(kIdProperty);
  return id.isValid() ? id.toInt() : 0;
}

}  // namespace pastel::winui
