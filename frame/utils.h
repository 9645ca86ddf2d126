// Small utilities: the user-break poll (Ctrl+Break held down).
#pragma once

// 1 when Ctrl and Break are both held down now; the pending keyboard and
// mouse messages (client and non-client) are then discarded. 0 otherwise,
// with the queue left alone.
int ut_check_user_break();
