// The number field of the window's run limits.
#include "NumberField.h"

#include <algorithm>

namespace brevlon {

NumberField::NumberField(QWidget* parent)
    : QSpinBox(parent) {
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

QValidator::State NumberField::validate(QString& input, int&) const {
    if (input.isEmpty()) {
        return QValidator::Intermediate;
    }
    bool ok = false;
    const qlonglong value = input.toLongLong(&ok);
    if (!ok) {
        // A lone sign is on its way to a number; anything else is no number.
        return input == "-" || input == "+" ? QValidator::Intermediate : QValidator::Invalid;
    }
    return value >= minimum() && value <= maximum() ? QValidator::Acceptable
                                                    : QValidator::Intermediate;
}

void NumberField::fixup(QString& input) const {
    bool ok = false;
    const qlonglong value = input.toLongLong(&ok);
    const qlonglong kept = ok ? std::clamp<qlonglong>(value, minimum(), maximum()) : minimum();
    input = QString::number(kept);
}

} // namespace brevlon
