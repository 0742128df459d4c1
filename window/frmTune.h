/*
 * With no parent given, the widget is a window of its own.
 */
#pragma once

#include "SoundPlayer.h"

#include <QWidget>

#include <string>

class frmTune : public QWidget {
    Q_OBJECT
public:
    frmTune(tonewick::SoundPlayer& sound, const std::string& exeFolder, QWidget* parent = nullptr);
};
