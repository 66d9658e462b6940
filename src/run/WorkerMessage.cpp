#include "run/WorkerMessage.h"

namespace Kiv::Application {

namespace {
template <class... Types> std::optional<WorkerMessage> FromAny(const std::any& message)
{
    std::optional<WorkerMessage> result;
    ((result || !message.has_value() || message.type() != typeid(Types)
          ? void()
          : void(result = std::any_cast<Types>(message))),
     ...);
    return result;
}
} // namespace

std::optional<WorkerMessage> ToWorkerMessage(const std::any* message)
{
    if (!message)
        return std::nullopt;
    return FromAny<std::uint32_t, std::int32_t, std::int64_t, double, std::string, BeamInfo, bool>(
        *message);
}

} // namespace Kiv::Application
