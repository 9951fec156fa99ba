#pragma once
// Stand-ins for the parts of the editor whose views are not in the tree yet: an empty display well
// of the size the part takes, named "pending_<part>" for tests. Each use goes when its view lands.
#include <string>

#include "ostrel/src/palette.hpp"
#include "ui/widgets/container.hpp"
#include "ui/widgets/space.hpp"
#include "ui/widgets/test_id.hpp"

namespace tolvar {

template <class M>
ui::Element<M> empty_well(const std::string& part, ui::Length width, ui::Length height) {
  return ui::test_id("pending_" + part, ui::Element<M>(ui::Container<M>(ui::Space(width, height))
                                                           .width(width)
                                                           .height(height)
                                                           .style(ostrel::browser_panel_style)));
}

}  // namespace tolvar
