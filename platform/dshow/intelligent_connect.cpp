#include "platform/dshow/intelligent_connect.h"

#include "common/com_ptr.h"
#include "platform/dshow/filter_query.h"
#include "platform/dshow/media_type_util.h"
#include "platform/dshow/pin_walk.h"

namespace dvdshow {
namespace {

// The (major, sub) pairs the output pin prefers, to match against registered input pins.
PinRequirement InputAccepting(IPin* out) {
    PinRequirement requirement;
    requirement.needed = true;
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(out->EnumMediaTypes(types.Put())) || !types) return requirement;
    for (;;) {
        AM_MEDIA_TYPE* type = nullptr;
        ULONG fetched = 0;
        if (types->Next(1, &type, &fetched) != S_OK || fetched != 1 || !type) break;
        requirement.types.push_back({type->majortype, type->subtype});
        DeleteMediaTypeCopy(type);
    }
    requirement.typesGiven = !requirement.types.empty();
    return requirement;
}

std::vector<ComPtr<IPin>> UnconnectedPins(IBaseFilter* filter, PIN_DIRECTION wanted) {
    std::vector<ComPtr<IPin>> pins;
    for (ComPtr<IPin>& pin : PinsOf(filter)) {
        PIN_DIRECTION direction;
        if (DirectionOf(pin.Get(), &direction) && direction == wanted && !ConnectedPeer(pin.Get()))
            pins.push_back(std::move(pin));
    }
    return pins;
}

// From the intermediate filter's outputs to `in`, directly or through more filters.
bool ReachInput(IGraphBuilder* graph, IBaseFilter* intermediate, IPin* in, int depth) {
    for (const ComPtr<IPin>& output : UnconnectedPins(intermediate, PINDIR_OUTPUT)) {
        if (SUCCEEDED(graph->ConnectDirect(output.Get(), in, nullptr))) return true;
        if (depth > 1 &&
            SUCCEEDED(ConnectThroughRegisteredFilters(graph, output.Get(), in, depth - 1)))
            return true;
    }
    return false;
}

bool TryIntermediate(IGraphBuilder* graph, IPin* out, IPin* in, const FilterInstance& candidate,
                     int depth) {
    ComPtr<IBaseFilter> filter;
    if (FAILED(CoCreateInstance(candidate.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                filter.PutVoid())) ||
        !filter)
        return false;
    if (FAILED(graph->AddFilter(filter.Get(), candidate.friendlyName.c_str()))) return false;
    for (const ComPtr<IPin>& input : UnconnectedPins(filter.Get(), PINDIR_INPUT)) {
        if (FAILED(graph->ConnectDirect(out, input.Get(), nullptr))) continue;
        // Outputs are looked up only now: a filter may offer them once its input is connected.
        if (ReachInput(graph, filter.Get(), in, depth)) return true;
        graph->Disconnect(out);
        graph->Disconnect(input.Get());
    }
    graph->RemoveFilter(filter.Get());  // also disconnects whatever it had reached
    return false;
}

}  // namespace

HRESULT ConnectThroughRegisteredFilters(IGraphBuilder* graph, IPin* out, IPin* in, int depth) {
    if (depth <= 0) return VFW_E_CANNOT_CONNECT;
    FilterQuery query;
    query.minimumMerit = MERIT_DO_NOT_USE + 1;
    query.input = InputAccepting(out);
    query.output.needed = true;
    for (const FilterInstance& candidate : FindMatchingFilters(query)) {
        if (graph->ShouldOperationContinue() != S_OK) return E_ABORT;
        if (TryIntermediate(graph, out, in, candidate, depth)) return S_OK;
    }
    return VFW_E_CANNOT_CONNECT;
}

}  // namespace dvdshow
