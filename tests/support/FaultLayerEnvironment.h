// Test support: the environment of a run with the tests' own Vulkan fault layer (tests/faults/FaultLayer.cpp)
// enabled above the layers the test's environment asks for.
#pragma once

#include <string>
#include <vector>

namespace test_support {

// environment (NAME=value entries) with the layer enabled from layerFolder, its call list written to listPath and
// the rule given ("" for none); any fault rule or layer path it had is left out.
inline std::vector<std::string> withFaultLayer(const std::vector<std::string>& environment,
                                               const std::string& layerFolder, const std::string& listPath,
                                               const std::string& rule)
{
    std::vector<std::string> result;
    std::string layers = "VK_LAYER_TALDOR_faults";
    for (const std::string& text : environment) {
        if (text.rfind("VK_INSTANCE_LAYERS=", 0) == 0) {
            layers += ":" + text.substr(19);
        } else if (text.rfind("TALDOR_FAULT", 0) != 0 && text.rfind("VK_ADD_LAYER_PATH=", 0) != 0) {
            result.push_back(text);
        }
    }
    result.push_back("VK_INSTANCE_LAYERS=" + layers);
    // Mesa's device-selection layer sits above every explicit layer and makes calls of its own (it asks each
    // device for its extensions, and carries on when that fails): off, so that the calls counted are the game's.
    result.push_back("NODEVICE_SELECT=1");
    result.push_back("VK_ADD_LAYER_PATH=" + layerFolder);
    result.push_back("TALDOR_FAULT_LIST=" + listPath);
    if (!rule.empty()) result.push_back("TALDOR_FAULT=" + rule);
    return result;
}

}  // namespace test_support
