/*
 * Hands the parent to QWidget, which then owns this widget.
 */
#include "frmTune.h"

frmTune::frmTune(tonewick::SoundPlayer&, const std::string&, QWidget* parent)
    : QWidget(parent)
{
}
