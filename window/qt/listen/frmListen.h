#pragma once

#include "ListenModel.h"

#include <QWidget>

#include <array>

class QLabel;
class QPushButton;

namespace tonewick {

class LevelBar;
class Meter;

// The Listen window: the string and the note heard, a meter with its needle,
// the cents and the Hz, the state's words, the octave or how to get a
// string's reading, and the input's level, as the display model says. It shows; the
// listening is Listening's.
class frmListen : public QWidget {
    Q_OBJECT
public:
    explicit frmListen(QWidget* parent = nullptr);

    void showDisplay(const listen::Display& display);
    // Tells a screen reader. The labels read as they show at any time, but
    // their changes are told only here, so that a reading that changes fifty
    // times a second is told no more often than the model allows.
    void announce(const QString& text);

    const listen::Display& shown() const { return shown_; }

signals:
    void closed();
    // Whatever announce() told, for whoever follows it (the tests).
    void announced(const QString& text);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The labels' fonts, smaller only where the widest text would be cut.
    void keepTextsWhole();

    QLabel* string_;
    QLabel* note_;
    Meter* meter_;
    QLabel* cents_;
    QLabel* hz_;
    QLabel* status_;
    QLabel* advice_;
    QLabel* levelCaption_;
    LevelBar* level_;
    QPushButton* close_;
    // The strum view's rows, shown in place of the single view's reading.
    std::array<QLabel*, 4> strumRows_{};
    bool strumShown_ = false;
    listen::Display shown_;
    bool dimmed_ = false;
    bool built_ = false;
};

} // namespace tonewick
