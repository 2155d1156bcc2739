// A Vulkan layer of the tests' own that makes chosen calls fail, as a failing driver would, and counts the calls
// a run makes. The loader finds it through the manifest the build writes beside it (VK_ADD_LAYER_PATH) and
// enables it by name (VK_INSTANCE_LAYERS=VK_LAYER_TALDOR_faults); it then sits between the game and every layer
// the game asks for itself.
//
//   TALDOR_FAULT=<vkFunction>:<n>:<RESULT>    the n-th call of that function returns RESULT
//   TALDOR_FAULT=<vkFunction>:<n>+:<RESULT>   every call from the n-th on does
//   TALDOR_FAULT=<vkFunction>:<n>:HANG        the n-th call never returns, as a driver that stopped answering
//                                             (the call list below is written as the call begins to hang)
//   (several rules separated by ',')
//   TALDOR_FAULT_LIST=<file>                  at exit, one line per function the layer watches that was called:
//                                             "<vkFunction> <calls> <RESULT>,<RESULT>,..." (what it may return)
//
// VK_TIMEOUT and VK_NOT_READY (a wait or an acquire whose limit passed) are injected the same way, unlisted.
// A failed call is not passed down: whatever it would create stays VK_NULL_HANDLE. VK_SUBOPTIMAL_KHR is the one
// result that is no failure: the call is made, and its success is reported as suboptimal. Once a call has been
// made to report VK_ERROR_DEVICE_LOST, the device stays lost: every later call that can report a lost device
// does so, without being passed down. One instance and one device at a time (the game makes no more).
#define VK_USE_PLATFORM_XCB_KHR
#define VK_USE_PLATFORM_XLIB_KHR
#include <vulkan/vk_layer.h>
#include <vulkan/vulkan.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

namespace {

constexpr const char* layerName = "VK_LAYER_TALDOR_faults";

enum class Level { instance, device };
// What a failed call leaves in its outputs: nothing, its one created handle (or mapped pointer) as null, or every
// element of its array of created handles as null.
enum class Output { none, handle, commandBuffers, descriptorSets, pipelines };

struct EntryInfo {
    const char* name;
    Level level;
    Output output;
    bool reportsLostDevice;  // may return VK_ERROR_DEVICE_LOST, so keeps returning it once the device is lost
    const char* results;     // the failures it may return among those the layer injects, the likeliest first
};

#define TALDOR_OOD_OOH "VK_ERROR_OUT_OF_DEVICE_MEMORY,VK_ERROR_OUT_OF_HOST_MEMORY"
#define TALDOR_OOH_OOD "VK_ERROR_OUT_OF_HOST_MEMORY,VK_ERROR_OUT_OF_DEVICE_MEMORY"
#define TALDOR_LOST_OOD_OOH "VK_ERROR_DEVICE_LOST," TALDOR_OOD_OOH
#define TALDOR_SURFACE_QUERY "VK_ERROR_SURFACE_LOST_KHR," TALDOR_OOH_OOD
#define TALDOR_SWAPCHAIN_FRAME                                                                   \
    "VK_ERROR_OUT_OF_DATE_KHR,VK_SUBOPTIMAL_KHR,VK_ERROR_DEVICE_LOST,VK_ERROR_SURFACE_LOST_KHR," \
    "VK_ERROR_OUT_OF_DEVICE_MEMORY,VK_ERROR_OUT_OF_HOST_MEMORY"

// Every call the layer watches: each returns a VkResult. X(function, level, output, reports a lost device, results)
#define TALDOR_FAULT_ENTRIES(X)                                                                            \
    X(vkEnumeratePhysicalDevices, instance, none, false, "VK_ERROR_INITIALIZATION_FAILED," TALDOR_OOH_OOD) \
    X(vkEnumerateDeviceExtensionProperties, instance, none, false, TALDOR_OOH_OOD)                         \
    X(vkGetPhysicalDeviceImageFormatProperties, instance, none, false, TALDOR_OOH_OOD)                     \
    X(vkGetPhysicalDeviceSurfaceSupportKHR, instance, none, false, TALDOR_SURFACE_QUERY)                   \
    X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR, instance, none, false, TALDOR_SURFACE_QUERY)              \
    X(vkGetPhysicalDeviceSurfaceFormatsKHR, instance, none, false, TALDOR_SURFACE_QUERY)                   \
    X(vkGetPhysicalDeviceSurfacePresentModesKHR, instance, none, false, TALDOR_SURFACE_QUERY)              \
    X(vkCreateXcbSurfaceKHR, instance, handle, false, TALDOR_OOH_OOD)                                      \
    X(vkCreateXlibSurfaceKHR, instance, handle, false, TALDOR_OOH_OOD)                                     \
    X(vkCreateDebugUtilsMessengerEXT, instance, handle, false, "VK_ERROR_OUT_OF_HOST_MEMORY")              \
    X(vkQueueSubmit, device, none, true, TALDOR_LOST_OOD_OOH)                                              \
    X(vkQueueSubmit2, device, none, true, TALDOR_LOST_OOD_OOH)                                             \
    X(vkQueueSubmit2KHR, device, none, true, TALDOR_LOST_OOD_OOH)                                          \
    X(vkQueueWaitIdle, device, none, true, TALDOR_LOST_OOD_OOH)                                            \
    X(vkDeviceWaitIdle, device, none, true, TALDOR_LOST_OOD_OOH)                                           \
    X(vkAllocateMemory, device, handle, false, TALDOR_OOD_OOH)                                             \
    X(vkMapMemory, device, handle, false, TALDOR_OOH_OOD)                                                  \
    X(vkFlushMappedMemoryRanges, device, none, false, TALDOR_OOH_OOD)                                      \
    X(vkInvalidateMappedMemoryRanges, device, none, false, TALDOR_OOH_OOD)                                 \
    X(vkBindBufferMemory, device, none, false, TALDOR_OOD_OOH)                                             \
    X(vkBindImageMemory, device, none, false, TALDOR_OOD_OOH)                                              \
    X(vkBindBufferMemory2, device, none, false, TALDOR_OOD_OOH)                                            \
    X(vkBindImageMemory2, device, none, false, TALDOR_OOD_OOH)                                             \
    X(vkCreateFence, device, handle, false, TALDOR_OOH_OOD)                                                \
    X(vkResetFences, device, none, false, "VK_ERROR_OUT_OF_DEVICE_MEMORY")                                 \
    X(vkGetFenceStatus, device, none, true, TALDOR_LOST_OOD_OOH)                                           \
    X(vkWaitForFences, device, none, true, TALDOR_LOST_OOD_OOH)                                            \
    X(vkCreateSemaphore, device, handle, false, TALDOR_OOH_OOD)                                            \
    X(vkCreateEvent, device, handle, false, TALDOR_OOH_OOD)                                                \
    X(vkGetEventStatus, device, none, true, TALDOR_LOST_OOD_OOH)                                           \
    X(vkCreateQueryPool, device, handle, false, TALDOR_OOH_OOD)                                            \
    X(vkCreateBuffer, device, handle, false, TALDOR_OOD_OOH)                                               \
    X(vkCreateBufferView, device, handle, false, TALDOR_OOD_OOH)                                           \
    X(vkCreateImage, device, handle, false, TALDOR_OOD_OOH)                                                \
    X(vkCreateImageView, device, handle, false, TALDOR_OOD_OOH)                                            \
    X(vkCreateShaderModule, device, handle, false, TALDOR_OOH_OOD)                                         \
    X(vkCreatePipelineCache, device, handle, false, TALDOR_OOH_OOD)                                        \
    X(vkCreateGraphicsPipelines, device, pipelines, false, TALDOR_OOD_OOH)                                 \
    X(vkCreateComputePipelines, device, pipelines, false, TALDOR_OOD_OOH)                                  \
    X(vkCreatePipelineLayout, device, handle, false, TALDOR_OOH_OOD)                                       \
    X(vkCreateSampler, device, handle, false, TALDOR_OOH_OOD)                                              \
    X(vkCreateDescriptorSetLayout, device, handle, false, TALDOR_OOH_OOD)                                  \
    X(vkCreateDescriptorPool, device, handle, false, TALDOR_OOH_OOD)                                       \
    X(vkAllocateDescriptorSets, device, descriptorSets, false, TALDOR_OOH_OOD)                             \
    X(vkCreateFramebuffer, device, handle, false, TALDOR_OOD_OOH)                                          \
    X(vkCreateRenderPass, device, handle, false, TALDOR_OOH_OOD)                                           \
    X(vkCreateRenderPass2, device, handle, false, TALDOR_OOH_OOD)                                          \
    X(vkCreateRenderPass2KHR, device, handle, false, TALDOR_OOH_OOD)                                       \
    X(vkCreateCommandPool, device, handle, false, TALDOR_OOH_OOD)                                          \
    X(vkResetCommandPool, device, none, false, "VK_ERROR_OUT_OF_DEVICE_MEMORY")                            \
    X(vkAllocateCommandBuffers, device, commandBuffers, false, TALDOR_OOH_OOD)                             \
    X(vkBeginCommandBuffer, device, none, false, TALDOR_OOH_OOD)                                           \
    X(vkEndCommandBuffer, device, none, false, TALDOR_OOD_OOH)                                             \
    X(vkResetCommandBuffer, device, none, false, "VK_ERROR_OUT_OF_DEVICE_MEMORY")                          \
    X(vkCreateSwapchainKHR, device, handle, true,                                                          \
      TALDOR_OOD_OOH ",VK_ERROR_DEVICE_LOST,VK_ERROR_SURFACE_LOST_KHR,VK_ERROR_INITIALIZATION_FAILED")     \
    X(vkGetSwapchainImagesKHR, device, none, false, TALDOR_OOH_OOD)                                        \
    X(vkAcquireNextImageKHR, device, none, true, TALDOR_SWAPCHAIN_FRAME)                                   \
    X(vkQueuePresentKHR, device, none, true, TALDOR_SWAPCHAIN_FRAME)

// Instance and device creation are watched too, by hand (they build the chain).
#define TALDOR_CREATION_ENTRIES(X)                                                                 \
    X(vkCreateInstance, instance, handle, false, "VK_ERROR_INITIALIZATION_FAILED," TALDOR_OOH_OOD) \
    X(vkCreateDevice, instance, handle, true, "VK_ERROR_INITIALIZATION_FAILED,VK_ERROR_DEVICE_LOST," TALDOR_OOH_OOD)

enum EntryIndex : size_t {
#define TALDOR_ENUM(name, level, output, lost, results) index_##name,
    TALDOR_FAULT_ENTRIES(TALDOR_ENUM) TALDOR_CREATION_ENTRIES(TALDOR_ENUM)
#undef TALDOR_ENUM
        entryCount
};

constexpr std::array<EntryInfo, entryCount> entries{{
#define TALDOR_INFO(name, level, output, lost, results) {#name, Level::level, Output::output, lost, results},
    TALDOR_FAULT_ENTRIES(TALDOR_INFO) TALDOR_CREATION_ENTRIES(TALDOR_INFO)
#undef TALDOR_INFO
}};

// ---- The rules read from the environment, the counts, the verdict for one call ----

struct Rule {
    size_t entry = entryCount;
    uint64_t call = 0;
    bool onwards = false;
    VkResult result = VK_SUCCESS;
    bool hang = false;  // the call never returns
};

struct NamedResult {
    const char* name;
    VkResult result;
};

constexpr std::array<NamedResult, 9> injectable{{
    {"VK_ERROR_OUT_OF_HOST_MEMORY", VK_ERROR_OUT_OF_HOST_MEMORY},
    {"VK_ERROR_OUT_OF_DEVICE_MEMORY", VK_ERROR_OUT_OF_DEVICE_MEMORY},
    {"VK_ERROR_DEVICE_LOST", VK_ERROR_DEVICE_LOST},
    {"VK_ERROR_SURFACE_LOST_KHR", VK_ERROR_SURFACE_LOST_KHR},
    {"VK_ERROR_OUT_OF_DATE_KHR", VK_ERROR_OUT_OF_DATE_KHR},
    {"VK_SUBOPTIMAL_KHR", VK_SUBOPTIMAL_KHR},
    {"VK_ERROR_INITIALIZATION_FAILED", VK_ERROR_INITIALIZATION_FAILED},
    // A wait whose limit passed: not passed down, as if the device had not answered in time.
    {"VK_TIMEOUT", VK_TIMEOUT},
    {"VK_NOT_READY", VK_NOT_READY},
}};

const char* resultName(VkResult result)
{
    for (const NamedResult& named : injectable) {
        if (named.result == result) return named.name;
    }
    return "?";
}

void complain(const std::string& text)
{
    std::fprintf(stderr, "fault layer: %s\n", text.c_str());
}

std::vector<std::string_view> splitAt(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

bool parseRule(std::string_view text, Rule& rule)
{
    const std::vector<std::string_view> parts = splitAt(text, ':');
    if (parts.size() != 3) return false;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (parts[0] == entries[i].name) rule.entry = i;
    }
    if (rule.entry == entryCount) return false;
    std::string_view count = parts[1];
    if (!count.empty() && count.back() == '+') {
        rule.onwards = true;
        count.remove_suffix(1);
    }
    if (count.empty() || count.size() > 18) return false;
    for (const char digit : count) {
        if (digit < '0' || digit > '9') return false;
        rule.call = rule.call * 10 + static_cast<uint64_t>(digit - '0');
    }
    if (rule.call == 0) return false;
    if (parts[2] == "HANG") {
        rule.hang = true;
        return !rule.onwards;
    }
    for (const NamedResult& named : injectable) {
        if (parts[2] == named.name) rule.result = named.result;
    }
    return rule.result != VK_SUCCESS;
}

struct Verdict {
    bool inject = false;
    VkResult result = VK_SUCCESS;
    bool hang = false;
};

void writeListNow();

// A call that never returns: the calling thread sleeps for good (a stop signal ends the process around it). The
// call list is written first, so that a test sees the hang begin.
[[noreturn]] void hangForGood()
{
    writeListNow();
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

class Faults {
public:
    Faults()
    {
        if (const char* list = std::getenv("TALDOR_FAULT_LIST"); list != nullptr) listPath_ = list;
        const char* text = std::getenv("TALDOR_FAULT");
        if (text == nullptr || *text == '\0') return;
        for (const std::string_view part : splitAt(text, ',')) {
            Rule rule;
            if (parseRule(part, rule)) {
                rules_.push_back(rule);
            } else {
                complain("ignoring the rule '" + std::string(part) +
                         "' (expected <vkFunction>:<n>[+]:<RESULT> or <vkFunction>:<n>:HANG with a function this "
                         "layer watches)");
            }
        }
    }

    ~Faults() { writeList(); }
    Faults(const Faults&) = delete;
    Faults& operator=(const Faults&) = delete;

    Verdict decide(size_t entry)
    {
        const std::lock_guard lock(mutex_);
        const uint64_t call = ++counts_[entry];
        const EntryInfo& info = entries[entry];
        if (deviceLost_ && info.reportsLostDevice && info.level == Level::device) {
            return {true, VK_ERROR_DEVICE_LOST};
        }
        for (const Rule& rule : rules_) {
            if (rule.entry != entry || (call != rule.call && !(rule.onwards && call > rule.call))) continue;
            if (rule.hang) {
                complain(std::string(info.name) + " call " + std::to_string(call) + " hangs");
                return {false, VK_SUCCESS, true};
            }
            if (rule.result == VK_ERROR_DEVICE_LOST) deviceLost_ = true;
            if (call == rule.call) {
                complain(std::string(info.name) + " call " + std::to_string(call) + " returns " +
                         resultName(rule.result));
            }
            return {true, rule.result};
        }
        return {};
    }

    // The device of a new chain is not lost, whatever happened to the one before it.
    void deviceCreated()
    {
        const std::lock_guard lock(mutex_);
        deviceLost_ = false;
    }

    // Once: at the process's end, or at its quick end.
    void writeList()
    {
        const std::lock_guard lock(mutex_);
        if (listPath_.empty() || listWritten_) return;
        listWritten_ = true;
        std::FILE* file = std::fopen(listPath_.c_str(), "w");
        if (file == nullptr) {
            complain("cannot write the call list '" + listPath_ + "'");
            return;
        }
        for (size_t i = 0; i < entries.size(); ++i) {
            if (counts_[i] == 0) continue;
            std::fprintf(file, "%s %llu %s\n", entries[i].name, static_cast<unsigned long long>(counts_[i]),
                         entries[i].results);
        }
        std::fclose(file);
    }

private:
    std::mutex mutex_;
    std::vector<Rule> rules_;
    std::array<uint64_t, entryCount> counts_{};
    bool deviceLost_ = false;
    std::string listPath_;
    bool listWritten_ = false;
};

Faults& faults()
{
    static Faults instance;
    return instance;
}

void writeListNow()
{
    faults().writeList();
}

// A game that ends at once after a failure (quick_exit, without the static destructors) still gets its list.
void writeListAtQuickExit()
{
    faults().writeList();
}

// ---- The chain: what each watched call is passed down to ----

struct Chain {
    VkInstance instance = VK_NULL_HANDLE;
    PFN_vkGetInstanceProcAddr nextInstanceProcAddr = nullptr;
    PFN_vkGetDeviceProcAddr nextDeviceProcAddr = nullptr;
    std::array<PFN_vkVoidFunction, entryCount> next{};
};

Chain& chain()
{
    static Chain instance;
    return instance;
}

void fillNext(Level level, PFN_vkVoidFunction (*lookUp)(const char*))
{
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].level == level) chain().next[i] = lookUp(entries[i].name);
    }
}

// What a failing driver leaves in the outputs of a call that creates something.
template <size_t Index, typename... Args>
void clearOutputs(Args... args)
{
    constexpr Output output = entries[Index].output;
    const auto all = std::tuple<Args...>(args...);
    if constexpr (output == Output::handle) {
        auto* created = std::get<sizeof...(Args) - 1>(all);
        if (created != nullptr) *created = {};
    } else if constexpr (output == Output::commandBuffers) {
        const VkCommandBufferAllocateInfo* info = std::get<1>(all);
        VkCommandBuffer* created = std::get<2>(all);
        if (info != nullptr && created != nullptr) {
            for (uint32_t i = 0; i < info->commandBufferCount; ++i) created[i] = VK_NULL_HANDLE;
        }
    } else if constexpr (output == Output::descriptorSets) {
        const VkDescriptorSetAllocateInfo* info = std::get<1>(all);
        VkDescriptorSet* created = std::get<2>(all);
        if (info != nullptr && created != nullptr) {
            for (uint32_t i = 0; i < info->descriptorSetCount; ++i) created[i] = VK_NULL_HANDLE;
        }
    } else if constexpr (output == Output::pipelines) {
        const uint32_t count = std::get<2>(all);
        VkPipeline* created = std::get<5>(all);
        if (created != nullptr) {
            for (uint32_t i = 0; i < count; ++i) created[i] = VK_NULL_HANDLE;
        }
    }
}

// A presentation the engine refuses as out of date or for a lost surface still waits on its semaphores: the call
// is made, and the refusal reported.
constexpr bool madeDespite(size_t entry, VkResult result)
{
    return entry == index_vkQueuePresentKHR &&
           (result == VK_ERROR_OUT_OF_DATE_KHR || result == VK_ERROR_SURFACE_LOST_KHR);
}

template <size_t Index, typename Function>
struct Hook;

template <size_t Index, typename... Args>
struct Hook<Index, VkResult(VKAPI_PTR*)(Args...)> {
    static VKAPI_ATTR VkResult VKAPI_CALL call(Args... args)
    {
        const Verdict verdict = faults().decide(Index);
        if (verdict.hang) hangForGood();
        const bool made = !verdict.inject || verdict.result == VK_SUBOPTIMAL_KHR || madeDespite(Index, verdict.result);
        if (!made) {
            clearOutputs<Index>(args...);
            return verdict.result;
        }
        const auto next = reinterpret_cast<VkResult(VKAPI_PTR*)(Args...)>(chain().next[Index]);
        if (next == nullptr) return VK_ERROR_INITIALIZATION_FAILED;
        const VkResult result = next(args...);
        if (!verdict.inject || result < 0) return result;
        return verdict.result == VK_SUBOPTIMAL_KHR && result != VK_SUCCESS ? result : verdict.result;
    }
};

// The layer's own entry point for a watched call, or null for a name it does not watch.
PFN_vkVoidFunction hookOf(const char* name, size_t* entry)
{
#define TALDOR_HOOK(function, level, output, lost, results)                                         \
    if (std::strcmp(name, #function) == 0) {                                                        \
        *entry = index_##function;                                                                  \
        return reinterpret_cast<PFN_vkVoidFunction>(&Hook<index_##function, PFN_##function>::call); \
    }
    TALDOR_FAULT_ENTRIES(TALDOR_HOOK)
#undef TALDOR_HOOK
    return nullptr;
}

// ---- Instance and device creation, and the two look-ups ----

template <typename CreateInfo, typename LinkInfo>
LinkInfo* chainLink(const void* next, VkStructureType type)
{
    auto* info = static_cast<CreateInfo*>(const_cast<void*>(next));
    while (info != nullptr && !(info->sType == type && info->function == VK_LAYER_LINK_INFO)) {
        info = static_cast<CreateInfo*>(const_cast<void*>(info->pNext));
    }
    return info;
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL getInstanceProcAddr(VkInstance instance, const char* name);
VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL getDeviceProcAddr(VkDevice device, const char* name);

VKAPI_ATTR VkResult VKAPI_CALL createInstance(const VkInstanceCreateInfo* createInfo,
                                              const VkAllocationCallbacks* allocator, VkInstance* instance)
{
    auto* link = chainLink<VkLayerInstanceCreateInfo, VkLayerInstanceCreateInfo>(
        createInfo->pNext, VK_STRUCTURE_TYPE_LOADER_INSTANCE_CREATE_INFO);
    if (link == nullptr || link->u.pLayerInfo == nullptr) return VK_ERROR_INITIALIZATION_FAILED;
    const PFN_vkGetInstanceProcAddr nextProcAddr = link->u.pLayerInfo->pfnNextGetInstanceProcAddr;
    link->u.pLayerInfo = link->u.pLayerInfo->pNext;

    const Verdict instanceVerdict = faults().decide(index_vkCreateInstance);
    if (instanceVerdict.hang) hangForGood();
    if (const Verdict& verdict = instanceVerdict; verdict.inject && verdict.result != VK_SUBOPTIMAL_KHR) {
        *instance = VK_NULL_HANDLE;
        return verdict.result;
    }
    const auto nextCreate = reinterpret_cast<PFN_vkCreateInstance>(nextProcAddr(VK_NULL_HANDLE, "vkCreateInstance"));
    const VkResult result = nextCreate(createInfo, allocator, instance);
    if (result != VK_SUCCESS) return result;
    chain().instance = *instance;
    chain().nextInstanceProcAddr = nextProcAddr;
    fillNext(Level::instance, [](const char* name) { return chain().nextInstanceProcAddr(chain().instance, name); });
    return result;
}

VKAPI_ATTR VkResult VKAPI_CALL createDevice(VkPhysicalDevice physicalDevice, const VkDeviceCreateInfo* createInfo,
                                            const VkAllocationCallbacks* allocator, VkDevice* device)
{
    auto* link = chainLink<VkLayerDeviceCreateInfo, VkLayerDeviceCreateInfo>(
        createInfo->pNext, VK_STRUCTURE_TYPE_LOADER_DEVICE_CREATE_INFO);
    if (link == nullptr || link->u.pLayerInfo == nullptr) return VK_ERROR_INITIALIZATION_FAILED;
    const PFN_vkGetInstanceProcAddr nextInstanceProcAddr = link->u.pLayerInfo->pfnNextGetInstanceProcAddr;
    const PFN_vkGetDeviceProcAddr nextDeviceProcAddr = link->u.pLayerInfo->pfnNextGetDeviceProcAddr;
    link->u.pLayerInfo = link->u.pLayerInfo->pNext;

    const Verdict deviceVerdict = faults().decide(index_vkCreateDevice);
    if (deviceVerdict.hang) hangForGood();
    if (const Verdict& verdict = deviceVerdict; verdict.inject && verdict.result != VK_SUBOPTIMAL_KHR) {
        *device = VK_NULL_HANDLE;
        return verdict.result;
    }
    const auto nextCreate =
        reinterpret_cast<PFN_vkCreateDevice>(nextInstanceProcAddr(chain().instance, "vkCreateDevice"));
    if (nextCreate == nullptr) return VK_ERROR_INITIALIZATION_FAILED;
    const VkResult result = nextCreate(physicalDevice, createInfo, allocator, device);
    if (result != VK_SUCCESS) return result;
    faults().deviceCreated();
    static VkDevice created = VK_NULL_HANDLE;
    created = *device;
    chain().nextDeviceProcAddr = nextDeviceProcAddr;
    fillNext(Level::device, [](const char* name) { return chain().nextDeviceProcAddr(created, name); });
    return result;
}

VKAPI_ATTR VkResult VKAPI_CALL enumerateDeviceExtensionProperties(VkPhysicalDevice physicalDevice, const char* layer,
                                                                  uint32_t* count, VkExtensionProperties* properties)
{
    // Asked about this layer itself: it adds no extension.
    if (layer != nullptr && std::strcmp(layer, layerName) == 0) {
        *count = 0;
        return VK_SUCCESS;
    }
    return Hook<index_vkEnumerateDeviceExtensionProperties, PFN_vkEnumerateDeviceExtensionProperties>::call(
        physicalDevice, layer, count, properties);
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL getDeviceProcAddr(VkDevice device, const char* name)
{
    if (std::strcmp(name, "vkGetDeviceProcAddr") == 0) return reinterpret_cast<PFN_vkVoidFunction>(&getDeviceProcAddr);
    const PFN_vkGetDeviceProcAddr next = chain().nextDeviceProcAddr;
    if (next == nullptr) return nullptr;
    const PFN_vkVoidFunction below = next(device, name);
    size_t entry = entryCount;
    const PFN_vkVoidFunction hook = hookOf(name, &entry);
    // Only what the chain below offers: an extension's call the device lacks stays absent.
    if (hook == nullptr || below == nullptr || entries[entry].level != Level::device) return below;
    chain().next[entry] = below;
    return hook;
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL getInstanceProcAddr(VkInstance instance, const char* name)
{
    if (std::strcmp(name, "vkGetInstanceProcAddr") == 0) {
        return reinterpret_cast<PFN_vkVoidFunction>(&getInstanceProcAddr);
    }
    if (std::strcmp(name, "vkCreateInstance") == 0) return reinterpret_cast<PFN_vkVoidFunction>(&createInstance);
    if (std::strcmp(name, "vkCreateDevice") == 0) return reinterpret_cast<PFN_vkVoidFunction>(&createDevice);
    if (std::strcmp(name, "vkGetDeviceProcAddr") == 0) return reinterpret_cast<PFN_vkVoidFunction>(&getDeviceProcAddr);
    if (std::strcmp(name, "vkEnumerateDeviceExtensionProperties") == 0) {
        return reinterpret_cast<PFN_vkVoidFunction>(&enumerateDeviceExtensionProperties);
    }
    const PFN_vkGetInstanceProcAddr next = chain().nextInstanceProcAddr;
    if (next == nullptr) return nullptr;
    const PFN_vkVoidFunction below = next(instance, name);
    size_t entry = entryCount;
    const PFN_vkVoidFunction hook = hookOf(name, &entry);
    if (hook == nullptr || below == nullptr) return below;
    // A device call looked up through the instance before any device exists dispatches through what it got.
    if (entries[entry].level == Level::instance || chain().next[entry] == nullptr) chain().next[entry] = below;
    return hook;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) VKAPI_ATTR VkResult VKAPI_CALL
vkNegotiateLoaderLayerInterfaceVersion(VkNegotiateLayerInterface* version)
{
    if (version == nullptr || version->sType != LAYER_NEGOTIATE_INTERFACE_STRUCT) return VK_ERROR_INITIALIZATION_FAILED;
    if (version->loaderLayerInterfaceVersion < 2) return VK_ERROR_INITIALIZATION_FAILED;
    version->loaderLayerInterfaceVersion = 2;
    version->pfnGetInstanceProcAddr = &getInstanceProcAddr;
    version->pfnGetDeviceProcAddr = &getDeviceProcAddr;
    version->pfnGetPhysicalDeviceProcAddr = nullptr;
    faults();  // the rules are read, and complained about, before the first call
    static const bool registered = std::at_quick_exit(writeListAtQuickExit) == 0;
    (void)registered;
    return VK_SUCCESS;
}
