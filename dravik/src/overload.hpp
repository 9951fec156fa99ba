#pragma once
// One visitor out of several lambdas, for std::visit over the message variants:
//   std::visit(dravik::Overload{[](const A&) {...}, [](const B&) {...}}, v);

namespace dravik {

template <class... F>
struct Overload : F... {
  using F::operator()...;
};

}  // namespace dravik
