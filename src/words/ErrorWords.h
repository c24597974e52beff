#pragma once
// The sentence for an error that ended a command, and its parts that the
// windows also put into messages of their own. UTF-8, without a closing
// "。" where the sentence is a reason after a colon.
#include <exception>
#include <string>

#include "sys/EMemoryShort.h"

namespace Words {

// The one line for an error that stopped a command or the run.
std::string ErrorText(const std::exception& error);

// The text of a system error number (errno), as every message gives it.
std::string SystemErrorText(int error);

// "この計算には約 1.2 GB 必要ですが、使えるのは約 734 MB です", or for memory
// that ran out on the way, how much the work takes.
std::string MemoryFiguresText(const EMemoryShort& error);

}  // namespace Words
