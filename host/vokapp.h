// The services object's application interfaces: alerts, application
// information, the progress window, trace output and palette look-ups, and
// dialogs from a component's own resources.
#pragma once

#include <cstdint>
#include <string>

#include "host/vokabi.h"

const VokAlertOps& vok_alert_ops();
const VokAppInfoOps& vok_app_info_ops();
const VokProgressOps& vok_progress_ops();
const VokDvUtilsBasicOps& vok_utils_basic_ops();
const VokDvDialogsOps& vok_dialogs_ops();

// The bar position SetProgressFraction gives: done * 1000 / total in
// unsigned 32-bit arithmetic, 0 when total is 0.
uint32_t vok_progress_position(uint32_t done, uint32_t total);
// The text that trace output writes for a component's text: "<null>" for
// none, and a line feed after each carriage return that has none.
std::string vok_trace_text(const char* text);
