#pragma once
// What a mover's running routine is doing with its carried body in the current frame.

namespace sky {

/// `Run` follows the segment line; `Fall` drops towards it under gravity.
enum class MoveType { Stop = 0, Run = 1, Fall = 2 };

}  // namespace sky
