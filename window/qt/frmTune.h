#pragma once

#include "SoundPlayer.h"
#include "TuneView.h"
#include "TuningController.h"

#include <QWidget>

#include <array>
#include <string>

class QCheckBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class QTimer;

// The program's only window. Its controls carry the controller's state on
// screen, and the controller lives exactly as long as the window.
class frmTune : public QWidget, private tonewick::TuneView {
    Q_OBJECT
public:
    frmTune(tonewick::SoundPlayer& sound, const std::string& exeFolder, QWidget* parent = nullptr);

    // Who hears which string plays and which is chosen (TuneObserver.h).
    void setTuneObserver(tonewick::TuneObserver* observer) { controller_.setObserver(observer); }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Every control's text whole with the desktop's font and style.
    void keepCaptionsWhole();

    // What the controller reads and sets.
    int repeatValue() const override;
    void setStopEnabled(bool enabled) override;
    void setDotVisible(int index, bool visible) override;
    void setTimerInterval(int milliseconds) override;

    QPushButton* cmdStop;
    QCheckBox* chkRepeat;
    QTimer* timRepeat;
    QPushButton* cmd4thG;
    QPushButton* cmd3rdC;
    QPushButton* cmd2ndE;
    QPushButton* cmd1stA;
    std::array<QWidget*, tonewick::TuningController::kStrings> maru;
    QLabel* lbl4th;
    QLabel* lbl3rd;
    QLabel* lbl2nd;
    QLabel* lbl1st;
    QLabel* imgFingerBoard;

    bool controlsBuilt_ = false;
    tonewick::TuningController controller_;
};
