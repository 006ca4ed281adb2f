// The fixed texts of the frame around every program's record, as the
// frame prints them (frame.cpp) and benchlog's parser reads them back.
// Whole printf formats, so that -Wformat checks them and grep finds each.
#pragma once

#define FRAME_CON_HASH_LINE " ##########################################\n"
#define FRAME_LOG_HASH_LINE " #####################################################\n"
// The system information block: the console's display and the log's block.
#define FRAME_CPUINFO_FROM "\nFrom File /proc/cpuinfo\n"
#define FRAME_VERSION_FROM "\nFrom File /proc/version\n"
#define FRAME_LOG_SYSINFO "SYSTEM INFORMATION\n\nFrom File /proc/cpuinfo\n"
// The closing prompt (naming the log), and the note it logs.
#define FRAME_PROMPT "Type additional information to include in %s - Press Enter\n"
#define FRAME_NOTE "Additional information - %s\n"
// A run ended by a signal, after the figures it measured.
#define FRAME_INTERRUPTED \
  " Run interrupted by signal %d, figures above are those measured before it\n"
