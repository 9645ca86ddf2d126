// Navigation (engine module 22): navigate icons and text hyperlinks find
// their destination page (next, previous, first, last, a fixed or computed
// page, a page of the history), jump to it or call it and return, and the
// pages shown are kept in the page history.
#pragma once

#include <cstdint>

#include "engine/xv.h"

struct NodeMessage;
struct HyperLink;

constexpr int NAV_MODULE_STATE = 70;

int ex_navigate_icon(NodeMessage* message);
// Carries out a navigate icon's or hyperlink's record: 1 when a jump, call,
// exit or window was started, 0 when there was no valid destination.
int ex_navigate(const HyperLink* record);
int ex_go_to_page(uint32_t page, int call, int back);
// The framework's current page: none when the framework is not running.
uint32_t ex_framework_current_page(uint32_t framework);
void ex_page_shown(uint32_t page, int kind);
int ex_history_push(uint32_t page);
uint32_t ex_history_back();
int exhylk_manager(EngineMessage* message);
