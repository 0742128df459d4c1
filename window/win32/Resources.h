// Resource identifiers shared by the Win32 window and the program's .rc file.
#pragma once

#define IDI_TONEWICK 1
#define IDB_FINGERBOARD 2
