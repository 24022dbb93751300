#pragma once
// A kernel that can run long (many sweeps, many moves) asks between steps
// whether its caller wants it to stop. The kernel knows nothing of who asks:
// a gateway hands it the host's interrupt flag, a C++ caller anything or
// nothing. A kernel that stops early says so in its result; its outputs then
// hold whatever the finished steps left.
namespace orvel {

struct Cancel {
  bool (*requested)(void* context) = nullptr;
  void* context = nullptr;
  bool operator()() const { return requested != nullptr && requested(context); }
};

}  // namespace orvel
