// Key filters for the window's fields, and the Alt keys.
#include "FieldKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>

#include <optional>

namespace brevlon {

namespace {

// The character a key press types; none for keys without one (arrows, Delete) and for
// shortcuts such as paste, which the fields handle themselves.
std::optional<QChar> TypedCharacter(const QKeyEvent& key) {
    // Ctrl or Alt held makes the press a shortcut, so its text is not taken as typed; Shift alone
    // does not count.
    const bool shortcut = key.modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    // Delete counts as an editing key and not a character, whatever text it carries, and keys with
    // no text (arrows, Home) yield none.
    if (key.text().isEmpty() || shortcut || key.key() == Qt::Key_Delete) {
        return std::nullopt;
    }
    return key.text().front();
}

bool IsDigit(QChar c) {
    return c >= '0' && c <= '9';
}

// Runs `refuse` on the key presses of the widget it watches; true drops the key.
template <typename Refuse>
class KeyFilter : public QObject {
public:
    // The filter's parent is the watched field, so Qt deletes it with the field; `refuse` is moved
    // in and kept for the filter's life.
    KeyFilter(QObject* parent, Refuse refuse)
        : QObject(parent)
        , refuse_(std::move(refuse)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only key presses are tested; returning true stops the event before the field sees it,
        // and anything else goes on to the default handling.
        if (event->type() == QEvent::KeyPress && refuse_(static_cast<const QKeyEvent&>(*event))) {
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    Refuse refuse_;
};

template <typename Refuse>
void Filter(QWidget* field, Refuse refuse) {
    // Each call installs another filter object owned by the field.
    field->installEventFilter(new KeyFilter<Refuse>(field, std::move(refuse)));
}

} // namespace

void AcceptDigitsOnly(QLineEdit* field, int maxDigits) {
    Filter(field, [field, maxDigits](const QKeyEvent& key) {
        // Tab and Backtab carry text that is no digit, so they are let through first to keep focus
        // moving.
        if (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) {
            return false;
        }
        const std::optional<QChar> c = TypedCharacter(key);
        // Selected text will be replaced, so it does not count: with maxDigits 5, "12345" refuses
        // a sixth digit, but with "45" selected it holds 3 and takes one.
        const bool full = field->text().size() - field->selectedText().size() >= maxDigits;
        // Keys with no typed character pass; a typed character is dropped when it is no digit or
        // the field is full, except the backspace character, which always passes.
        return c && (!IsDigit(*c) || full) && *c != QChar(8);
    });
}

void AcceptNumberKeysOnly(QSpinBox* field) {
    Filter(field, [field](const QKeyEvent& key) {
        const std::optional<QChar> c = TypedCharacter(key);
        // Enter carries a control character, so it is singled out here to be refused with a beep
        // instead of reaching the spin box.
        const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
        // Keys without a typed character (arrows, Delete, Ctrl shortcuts) pass, as do control
        // characters below 0x20 such as Tab and Backspace; the decimal point is the one of the
        // field's locale, e.g. ',' in German.
        const bool allowed =
            !enter && (!c || IsDigit(*c) || *c == '+' || *c == '-' ||
                       *c == field->locale().decimalPoint().front() || c->unicode() < 0x20);
        if (!allowed) {
            QApplication::beep();
        }
        return !allowed;
    });
}

void AddAltKeys(QWidget* window, const std::vector<AltKey>& keys) {
    for (const AltKey& alt : keys) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | alt.Key), window);
        // `alt` is copied into the slot, so the vector passed in need not outlive the call; the
        // shortcut's parent is the window and it lives as long as the window.
        QObject::connect(shortcut, &QShortcut::activated, window, [alt] {
            // The replacement is chosen only while it is visible; otherwise the target is used,
            // whatever state the replacement is in.
            QWidget* target =
                alt.InsteadWhenVisible != nullptr && alt.InsteadWhenVisible->isVisible()
                    ? alt.InsteadWhenVisible
                    : alt.Target;
            // A hidden or disabled widget cannot act, so the key only beeps.
            if (!target->isVisible() || !target->isEnabled()) {
                QApplication::beep();
            } else if (auto* button = qobject_cast<QPushButton*>(target)) {
                button->click();
            } else {
                target->setFocus(Qt::ShortcutFocusReason);
            }
        });
    }
}

} // namespace brevlon
