// Plays each file named on its command line once through the sound facility,
// for tests that need it in a process of its own: one started with its own
// library path.
#include "AlsaSoundPlayer.h"

int main(int argc, char* argv[])
{
    tonewick::AlsaSoundPlayer player;
    for (int i = 1; i < argc; ++i)
        player.play(argv[i]);
    return 0;
}
