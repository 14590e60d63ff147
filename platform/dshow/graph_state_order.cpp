#include "platform/dshow/graph_state_order.h"

#include "platform/dshow/pin_walk.h"

#include <algorithm>

namespace dvdshow {
namespace {

class OrderBuilder {
public:
    explicit OrderBuilder(const std::vector<ComPtr<IBaseFilter>>& filters) : filters_(filters) {
        for (const ComPtr<IBaseFilter>& filter : filters)
            identities_.push_back(CanonicalUnknown(filter.Get()));
        visited_.assign(filters.size(), false);
    }

    std::vector<ComPtr<IBaseFilter>> Build() {
        for (size_t i = 0; i < filters_.size(); ++i) Visit(i);
        return std::move(order_);
    }

private:
    // Post-order walk along the connections: everything downstream is placed first.
    void Visit(size_t index) {
        if (visited_[index]) return;
        visited_[index] = true;
        for (const ComPtr<IBaseFilter>& next : DirectlyDownstream(filters_[index].Get())) {
            const size_t nextIndex = IndexOf(next.Get());
            if (nextIndex < filters_.size()) Visit(nextIndex);
        }
        order_.push_back(filters_[index]);
    }

    size_t IndexOf(IBaseFilter* filter) const {
        IUnknown* identity = CanonicalUnknown(filter);
        return size_t(std::find(identities_.begin(), identities_.end(), identity) -
                      identities_.begin());
    }

    const std::vector<ComPtr<IBaseFilter>>& filters_;
    std::vector<IUnknown*> identities_;
    std::vector<bool> visited_;
    std::vector<ComPtr<IBaseFilter>> order_;
};

}  // namespace

std::vector<ComPtr<IBaseFilter>> DownstreamFirstOrder(const std::vector<ComPtr<IBaseFilter>>& filters) {
    return OrderBuilder(filters).Build();
}

}  // namespace dvdshow
