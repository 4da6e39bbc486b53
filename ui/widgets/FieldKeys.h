// What the window's keys do beyond Qt's own: the port takes digits only, the number fields
// refuse other typed keys with a beep, and Alt with a letter reaches a button or field.
#pragma once

#include <QKeySequence>
#include <QObject>

#include <vector>

class QLineEdit;
class QSpinBox;
class QWidget;

namespace brevlon {

// Lets `field` take digits and backspace only, `maxDigits` at most as typed; Tab moves on.
void AcceptDigitsOnly(QLineEdit* field, int maxDigits);

// Lets `field` take digits, signs, the decimal separator and control keys; any other typed key,
// Enter included, is refused with a beep.
void AcceptNumberKeysOnly(QSpinBox* field);

// Alt and a letter of a caption: a button is clicked (when it can be), a field gets the
// keyboard; a target that is hidden or disabled beeps.
struct AltKey {
    Qt::Key Key;
    QWidget* Target;
    // Takes the target's place while it is visible (Stop Submit for Submit).
    QWidget* InsteadWhenVisible = nullptr;
};
void AddAltKeys(QWidget* window, const std::vector<AltKey>& keys);

} // namespace brevlon
