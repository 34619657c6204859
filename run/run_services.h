#pragma once
// The run-time services the steps of the run call.
namespace rt {
class Console;
class TextChannel;
class CommandInterpreter;
class ErrorTrap;
class RunLock;
class FilePresence;
class PacketHold;
}  // namespace rt

namespace run {

struct RunServices {
  rt::Console& console;
  rt::TextChannel& channels;
  rt::CommandInterpreter& commands;
  rt::ErrorTrap& trap;
  rt::RunLock& lock;
  rt::FilePresence& presence;
  rt::PacketHold& hold;
};

}  // namespace run
