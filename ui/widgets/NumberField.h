// A number field that lets the user type past its range and brings the number within it when
// the field is left ("15" in a field of 1 to 10 becomes 10; an empty field its lowest value).
#pragma once

#include <QSpinBox>

namespace brevlon {

class NumberField : public QSpinBox {
    Q_OBJECT

public:
    explicit NumberField(QWidget* parent = nullptr);

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
};

} // namespace brevlon
