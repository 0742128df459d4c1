#include "AlsaSoundPlayer.h"

namespace tonewick {

void AlsaSoundPlayer::play(const std::string&)
{
}

} // namespace tonewick
