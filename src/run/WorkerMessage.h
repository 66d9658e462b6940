#pragma once

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "beam/BeamInfo.h"

namespace Kiv::Application {

// The values a worker sends to the window; the type selects the action.
using WorkerMessage =
    std::variant<std::uint32_t, std::int32_t, std::int64_t, double, std::string, BeamInfo, bool>;

// The message a callback fetched with GetMsg(), or nothing for none or an unknown type.
std::optional<WorkerMessage> ToWorkerMessage(const std::any* message);

} // namespace Kiv::Application
