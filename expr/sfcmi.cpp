// Each tracking function calls the provider through the tracking layer with
// its arguments as the dispatch converted them, and turns the answer into a
// string or an integer (an empty answer: the empty string or 0). The bodies
// keep and trace nothing of the values: learners' data passes through.
#include "expr/sfcmi.h"

#include <cstring>
#include <string>

#include "expr/evxvert.h"
#include "frame/mem32_w.h"
#include "host/cmi.h"
#include "host/pending.h"

const SfcmiRow kSfcmiRows[SFCMI_ROW_COUNT] = {
    {31264, 1, true},    // CMIGetUserID
    {31265, 2, true},    // CMIGetUserName
    {31266, 3, true},    // CMIGetLocation
    {31267, 4, true},    // CMIGetStatus
    {31268, 5, false},   // CMIGetScore
    {31269, 6, false},   // CMIGetAttempt
    {31270, 7, true},    // CMIGetData
    {31271, 8, true},    // CMIGetConfig
    {31272, 9, true},    // CMIGetPath
    {31273, 10, false},  // CMIGetTime
    {31274, 11, false},  // CMIIsCompleted
    {31275, 12, false},  // CMIIsStarted
    {31276, 13, false},  // CMISetLocation
    {31277, 14, false},  // CMISetStatus
    {31278, 15, false},  // CMISetScore
    {31279, 16, false},  // CMISetData
    {31280, 17, false},  // CMISetTime
    {31281, 18, false},  // CMISetCompleted
    {31282, 19, false},  // CMISetStarted
    {31283, 20, false},  // CMIReadComplete
    {31284, 21, false},  // CMIIsPassed
    {31285, 22, false},  // CMIIsFailed
    {31286, 23, true},   // CMIGetCourseID
    {31287, 24, false},  // CMIGetObjCount
    {31288, 25, true},   // CMIGetObjID
    {31289, 26, false},  // CMIGetObjScore
    {31290, 27, true},   // CMIGetObjStatus
    {31291, 28, false},  // CMIIsObjCompleted
    {31292, 29, false},  // CMIIsObjStarted
    {31293, 30, false},  // CMIIsObjPassed
    {31294, 31, false},  // CMIIsObjFailed
    {31295, 32, false},  // CMIGetAttemptScore
    {31296, 33, true},   // CMIGetAttemptStatus
    {31297, 34, false},  // CMIIsAttemptCompleted
    {31298, 35, false},  // CMIIsAttemptStarted
    {31299, 36, false},  // CMIIsAttemptPassed
    {31300, 37, false},  // CMIIsAttemptFailed
    {31301, 38, false},  // CMIGetMasteryScore
    {31302, 39, true},   // CMIGetCustomField
    {31303, 40, true},   // CMIGetDemographics
    {31304, 41, false},  // CMISetPassed
    {31305, 42, false},  // CMISetFailed
    {31306, 43, false},  // CMISetTimedOut
    {31307, 44, false},  // CMISetLoggedOut
    {31308, 45, false},  // CMISetObj
    {31309, 46, false},  // CMIAddComment
    {31310, 47, false},  // CMIAddInteraction
    {31311, 48, false},  // CMIAddInteractionEx
    {31312, 49, false},  // CMISetCustomField
    {31313, 50, false},  // CMINewLesson
    {31318, 51, false},  // CMIInitialize
    {31319, 52, false},  // CMIFinish
    {31320, 53, false},  // CMIFlush
    {31321, 54, false},  // CMILogin
    {31322, 55, false},  // CMILogout
    {31323, 56, false},  // CMIGetLastError
    {31330, 57, false},  // CMIShowErrors
};

namespace {

win::HGLOBAL string_answer(int provider, int argc, ExprValue* args) {
  ExprValue answer;
  ev_init_value(&answer);
  cmi_call(&answer, argc, provider, args);
  const std::string text = ev_value_as_text(&answer);
  ev_free_value(&answer);
  return mem_new_copy(text.c_str(), static_cast<uint32_t>(text.size() + 1));
}

int32_t integer_answer(int provider, int argc, ExprValue* args) {
  ExprValue answer;
  ev_init_value(&answer);
  cmi_call(&answer, argc, provider, args);
  int32_t x = 0;
  if (!ev_is_empty(&answer) && ev_convert_value(&answer, VK_INTEGER) == VK_INTEGER) x = ev_integer(&answer);
  ev_free_value(&answer);
  return x;
}

template <int I>
win::HGLOBAL string_body(int argc, ExprValue* args) {
  return string_answer(kSfcmiRows[I].provider, argc, args);
}

template <int I>
int32_t integer_body(int argc, ExprValue* args) {
  return integer_answer(kSfcmiRows[I].provider, argc, args);
}

}  // namespace

// Each body is made from its row by index, so the numbers live in one table.
const SfBody kSfcmiBodies[] = {
    {31264, sf_entry(string_body<0>)},   {31265, sf_entry(string_body<1>)},
    {31266, sf_entry(string_body<2>)},   {31267, sf_entry(string_body<3>)},
    {31268, sf_entry(integer_body<4>)},  {31269, sf_entry(integer_body<5>)},
    {31270, sf_entry(string_body<6>)},   {31271, sf_entry(string_body<7>)},
    {31272, sf_entry(string_body<8>)},   {31273, sf_entry(integer_body<9>)},
    {31274, sf_entry(integer_body<10>)}, {31275, sf_entry(integer_body<11>)},
    {31276, sf_entry(integer_body<12>)}, {31277, sf_entry(integer_body<13>)},
    {31278, sf_entry(integer_body<14>)}, {31279, sf_entry(integer_body<15>)},
    {31280, sf_entry(integer_body<16>)}, {31281, sf_entry(integer_body<17>)},
    {31282, sf_entry(integer_body<18>)}, {31283, sf_entry(integer_body<19>)},
    {31284, sf_entry(integer_body<20>)}, {31285, sf_entry(integer_body<21>)},
    {31286, sf_entry(string_body<22>)},  {31287, sf_entry(integer_body<23>)},
    {31288, sf_entry(string_body<24>)},  {31289, sf_entry(integer_body<25>)},
    {31290, sf_entry(string_body<26>)},  {31291, sf_entry(integer_body<27>)},
    {31292, sf_entry(integer_body<28>)}, {31293, sf_entry(integer_body<29>)},
    {31294, sf_entry(integer_body<30>)}, {31295, sf_entry(integer_body<31>)},
    {31296, sf_entry(string_body<32>)},  {31297, sf_entry(integer_body<33>)},
    {31298, sf_entry(integer_body<34>)}, {31299, sf_entry(integer_body<35>)},
    {31300, sf_entry(integer_body<36>)}, {31301, sf_entry(integer_body<37>)},
    {31302, sf_entry(string_body<38>)},  {31303, sf_entry(string_body<39>)},
    {31304, sf_entry(integer_body<40>)}, {31305, sf_entry(integer_body<41>)},
    {31306, sf_entry(integer_body<42>)}, {31307, sf_entry(integer_body<43>)},
    {31308, sf_entry(integer_body<44>)}, {31309, sf_entry(integer_body<45>)},
    {31310, sf_entry(integer_body<46>)}, {31311, sf_entry(integer_body<47>)},
    {31312, sf_entry(integer_body<48>)}, {31313, sf_entry(integer_body<49>)},
    {31318, sf_entry(integer_body<50>)}, {31319, sf_entry(integer_body<51>)},
    {31320, sf_entry(integer_body<52>)}, {31321, sf_entry(integer_body<53>)},
    {31322, sf_entry(integer_body<54>)}, {31323, sf_entry(integer_body<55>)},
    {31330, sf_entry(integer_body<56>)},
};
const int kSfcmiBodyCount = static_cast<int>(sizeof kSfcmiBodies / sizeof kSfcmiBodies[0]);
static_assert(sizeof kSfcmiBodies / sizeof kSfcmiBodies[0] == SFCMI_ROW_COUNT);
