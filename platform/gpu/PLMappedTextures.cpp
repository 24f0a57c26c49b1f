/*
 * Makes textures whose texels the CPU writes in place, by exporting host-visible Vulkan memory as
 * a file descriptor and importing it into GL. `forCurrentDevice` finds or builds the set for a
 * software-rendering device, and `take` hands out an entry as a texture and a CPU picture over the
 * same bytes. Both share one handle whose deleter returns the entry without the set's lock; a
 * fence then holds back its reuse. A background thread calls `trim` to give back the pages of idle
 * entries. When no mapped texture can be had, `pictureFor` falls back to a plain CPU picture.
 */
#include "platform/gpu/PLMappedTextures.h"

#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLCPUPicture.h"
#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLGLContextGuard.h"
#include "platform/gpu/PLGLFence.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLPixelFormat.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLRecyclingAllocator.h"
#include "platform/gpu/RenderProperties.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_4_5_Core>

#include <vulkan/vulkan.h>

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// GL_EXT_memory_object and GL_EXT_memory_object_fd, which Qt's function tables leave out.
constexpr GLenum kTextureTiling = 0x9580;    // GL_TEXTURE_TILING_EXT
constexpr GLenum kLinearTiling = 0x9585;     // GL_LINEAR_TILING_EXT
constexpr GLenum kHandleOpaqueFd = 0x9586;   // GL_HANDLE_TYPE_OPAQUE_FD_EXT
constexpr GLenum kDeviceUUID = 0x9597;       // GL_DEVICE_UUID_EXT
constexpr GLenum kDriverUUID = 0x9598;       // GL_DRIVER_UUID_EXT
// GL and Vulkan both identify devices and drivers by 16 bytes, so the two sides can be compared
// with memcmp.
constexpr int kUUIDSize = 16;

// The pointers may be called only after `load` has returned true. It stops at the first function
// it cannot find, which leaves the later ones null.
struct MemoryObjectFunctions {
    void (*createMemoryObjects)(GLsizei, GLuint*) = nullptr;
    void (*deleteMemoryObjects)(GLsizei, const GLuint*) = nullptr;
    void (*importMemoryFd)(GLuint, GLuint64, GLenum, GLint) = nullptr;
    void (*textureStorageMem2D)(GLuint, GLsizei, GLenum, GLsizei, GLsizei, GLuint, GLuint64) = nullptr;
    void (*getUnsignedBytev)(GLenum, GLubyte*) = nullptr;
    void (*getUnsignedBytei)(GLenum, GLuint, GLubyte*) = nullptr;

    bool load(QOpenGLContext& context)
    {
        if (!context.hasExtension("GL_EXT_memory_object") || !context.hasExtension("GL_EXT_memory_object_fd"))
            return false;
        // The target pointer's own type drives the cast, so each entry point is stored with the
        // signature declared above.
        const auto get = [&context](auto& f, const char* name) {
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(context.getProcAddress(name));
            return f != nullptr;
        };
        return get(createMemoryObjects, "glCreateMemoryObjectsEXT") &&
               get(deleteMemoryObjects, "glDeleteMemoryObjectsEXT") && get(importMemoryFd, "glImportMemoryFdEXT") &&
               get(textureStorageMem2D, "glTextureStorageMem2DEXT") && get(getUnsignedBytev, "glGetUnsignedBytevEXT") &&
               get(getUnsignedBytei, "glGetUnsignedBytei_vEXT");
    }
};

// The Vulkan device of the GL driver: made once a process and kept to its end, as its threads are.
struct Vulkan {
    VkInstance instance = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    // Index of a memory type that is both host-visible and host-coherent; `makeEntry` allocates
    // from it.
    uint32_t memoryType = 0;
    PFN_vkGetMemoryFdKHR getMemoryFd = nullptr;
    // Kept so that `vulkanFor` can tell whether a later GL driver is the one this device was made
    // for.
    uint8_t deviceUUID[kUUIDSize] = {};
    uint8_t driverUUID[kUUIDSize] = {};
};

bool hasDeviceExtension(VkPhysicalDevice physical, const char* name)
{
    uint32_t count = 0;
    // The first call asks for the count and the second fills the list. A list that grew in between
    // yields VK_INCOMPLETE, which is not VK_SUCCESS, so the extension counts as missing.
    if (vkEnumerateDeviceExtensionProperties(physical, nullptr, &count, nullptr) != VK_SUCCESS)
        return false;
    std::vector<VkExtensionProperties> all(count);
    if (vkEnumerateDeviceExtensionProperties(physical, nullptr, &count, all.data()) != VK_SUCCESS)
        return false;
    for (const VkExtensionProperties& e : all)
        if (std::strcmp(e.extensionName, name) == 0)
            return true;
    return false;
}

// Finds the physical device that the GL driver runs on and opens it with memory export enabled. On
// success the caller gets a pointer that nothing frees; on failure the instance is destroyed and
// `*why` is set.
const Vulkan* makeVulkan(const uint8_t* glDevice, const uint8_t* glDriver, QString* why)
{
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "Mirx";
    // Version 1.1 has vkGetPhysicalDeviceProperties2 and the ID properties in its core, so no
    // instance extension is needed for the UUIDs.
    app.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo instanceInfo{};
    instanceInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    instanceInfo.pApplicationInfo = &app;
    auto vk = std::make_unique<Vulkan>();
    if (vkCreateInstance(&instanceInfo, nullptr, &vk->instance) != VK_SUCCESS) {
        *why = QStringLiteral("no Vulkan instance");
        return nullptr;
    }
    uint32_t count = 0;
    vkEnumeratePhysicalDevices(vk->instance, &count, nullptr);
    std::vector<VkPhysicalDevice> physicals(count);
    if (count)
        vkEnumeratePhysicalDevices(vk->instance, &count, physicals.data());
    const char* extension = VK_KHR_EXTERNAL_MEMORY_FD_EXTENSION_NAME;
    for (VkPhysicalDevice physical : physicals) {
        VkPhysicalDeviceIDProperties ids{};
        ids.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ID_PROPERTIES;
        VkPhysicalDeviceProperties2 properties{};
        properties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
        properties.pNext = &ids;
        vkGetPhysicalDeviceProperties2(physical, &properties);
        // An opaque descriptor can be imported only by the same device and driver that exported
        // it, so both UUIDs must match.
        if (std::memcmp(ids.deviceUUID, glDevice, kUUIDSize) != 0 ||
            std::memcmp(ids.driverUUID, glDriver, kUUIDSize) != 0 || !hasDeviceExtension(physical, extension))
            continue;
        VkPhysicalDeviceMemoryProperties memory{};
        vkGetPhysicalDeviceMemoryProperties(physical, &memory);
        // Host-visible memory can be mapped, and coherent memory needs no explicit flush after CPU
        // writes.
        const VkMemoryPropertyFlags wanted = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        // The count itself stands for "none found", as valid indices end one below it. The loop
        // condition stops at the first suitable type.
        uint32_t type = memory.memoryTypeCount;
        for (uint32_t i = 0; i < memory.memoryTypeCount && type == memory.memoryTypeCount; ++i)
            if ((memory.memoryTypes[i].propertyFlags & wanted) == wanted)
                type = i;
        if (type == memory.memoryTypeCount)
            continue;
        const float priority = 1.0f;
        // Vulkan requires at least one queue to create a device, though no work is submitted to it
        // here. The family index stays 0.
        VkDeviceQueueCreateInfo queue{};
        queue.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
        queue.queueCount = 1;
        queue.pQueuePriorities = &priority;
        VkDeviceCreateInfo deviceInfo{};
        deviceInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
        deviceInfo.queueCreateInfoCount = 1;
        deviceInfo.pQueueCreateInfos = &queue;
        deviceInfo.enabledExtensionCount = 1;
        deviceInfo.ppEnabledExtensionNames = &extension;
        if (vkCreateDevice(physical, &deviceInfo, nullptr, &vk->device) != VK_SUCCESS)
            continue;
        vk->getMemoryFd = reinterpret_cast<PFN_vkGetMemoryFdKHR>(vkGetDeviceProcAddr(vk->device, "vkGetMemoryFdKHR"));
        if (!vk->getMemoryFd) {
            vkDestroyDevice(vk->device, nullptr);
            // The loop goes on to the next physical device, so the destroyed handle must not
            // linger.
            vk->device = VK_NULL_HANDLE;
            continue;
        }
        vk->memoryType = type;
        std::memcpy(vk->deviceUUID, glDevice, kUUIDSize);
        std::memcpy(vk->driverUUID, glDriver, kUUIDSize);
        return vk.release();
    }
    vkDestroyInstance(vk->instance, nullptr);
    *why = QStringLiteral("no Vulkan device of the GL driver's that exports memory");
    return nullptr;
}

// The one Vulkan device, made for the first GL driver asking; null (*why says why) for another.
const Vulkan* vulkanFor(const uint8_t* glDevice, const uint8_t* glDriver, QString* why)
{
    static std::mutex lock;
    static const Vulkan* made = nullptr;
    static bool tried = false;
    static QString failure;
    std::lock_guard g(lock);
    // Only one attempt is made in the process. Its failure text is kept and given to later callers
    // too.
    if (!tried) {
        tried = true;
        made = makeVulkan(glDevice, glDriver, &failure);
    }
    if (made && (std::memcmp(made->deviceUUID, glDevice, kUUIDSize) != 0 ||
                 std::memcmp(made->driverUUID, glDriver, kUUIDSize) != 0)) {
        *why = QStringLiteral("the Vulkan device was made for another GL driver");
        return nullptr;
    }
    if (!made)
        *why = failure;
    return made;
}

std::int64_t nowNs()
{
    // The steady clock never jumps with the wall clock, so idle times stay true when the system
    // time is changed.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void keepBytes(void*) {}   // the memory is the entry's

} // namespace

// One block of exported memory with the GL texture currently laid over it. An entry is free, or
// held by a taker while `out` is set. It is never removed from its set; only its texture is remade
// for another size.
struct PLMappedTextures::Entry {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    std::uint8_t* texels = nullptr;   // the memory, mapped
    qint64 bytes = 0;
    GLuint memoryObject = 0;                 // never deleted (see the header)
    std::shared_ptr<PLMTLTexture> texture;   // on the memory object; made again for another size
    PLCPUPicture picture;                    // rows over the texels, owning none
    std::atomic<bool> out{false};            // held by a taker's texture or picture
    // Written by the last holder before `out` clears; the taker's once it is clear.
    std::shared_ptr<PLGLFence> released;
    std::atomic<std::int64_t> idleSince{0};
    bool dropped = false;   // its pages given back (under the lock)
};

struct PLMappedTextures::State {
    const Vulkan* vk = nullptr;
    MemoryObjectFunctions gl;
    mutable std::mutex lock;   // takers and the trimmer; never a holder letting go
    // Held by pointer so that an entry's address survives growth of the vector: handles given to
    // takers point straight at it.
    std::vector<std::unique_ptr<Entry>> entries;
    qint64 bytes = 0;
    bool broken = false;       // texels did not land where written: no more textures
    bool dropFailed = false;   // pages could not be given back (logged once)
};

namespace {

// What the last holder of a taken texture runs: on any thread, without a lock or an allocation.
struct GiveBack {
    void operator()(PLMappedTextures::Entry* e) const
    {
        // The order matters: the fence and the idle time are written before the release store on
        // `out`. A taker that reads `out` as false with acquire therefore sees both, and skips the
        // entry until the fence has signalled.
        e->released = PLGLFence::create();
        e->idleSince.store(nowNs(), std::memory_order_relaxed);
        e->out.store(false, std::memory_order_release);
    }
};

// Every set made, one a device (null where none could be); never destroyed, as the trimmer reads
// it to the process's end.
struct Registry {
    std::mutex lock;
    std::vector<std::pair<std::weak_ptr<PLMTLDevice>, PLMappedTextures*>> sets;
};

Registry& registry()
{
    static auto* r = new Registry;
    return *r;
}

void startTrimmer()
{
    static std::once_flag once;
    // Started once, however many sets there are, and detached, because it runs for as long as the
    // process does.
    std::call_once(once, [] {
        std::thread([] {
            pthread_setname_np(pthread_self(), "PLMappedTrim");
            for (;;) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                std::vector<PLMappedTextures*> sets;
                {
                    // The pointers are copied so that the registry lock is not held during
                    // trimming, which may wait for a set's own lock. They stay valid because
                    // registered sets are never destroyed.
                    std::lock_guard g(registry().lock);
                    for (const auto& [device, set] : registry().sets)
                        if (set)
                            sets.push_back(set);
                }
                for (PLMappedTextures* set : sets)
                    set->trim(PLMappedTextures::kIdleSeconds);
            }
        }).detach();
    });
}

// Needs a current GL context, from which it loads the entry points and reads the UUIDs that select
// the Vulkan device. Returns null with `*why` set when either part fails.
std::unique_ptr<PLMappedTextures::State> stateFor(QString* why)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    auto state = std::make_unique<PLMappedTextures::State>();
    if (!context || !state->gl.load(*context)) {
        *why = QStringLiteral("no GL memory objects");
        return nullptr;
    }
    uint8_t device[kUUIDSize] = {}, driver[kUUIDSize] = {};
    state->gl.getUnsignedBytei(kDeviceUUID, 0, device);
    state->gl.getUnsignedBytev(kDriverUUID, driver);
    state->vk = vulkanFor(device, driver, why);
    if (!state->vk)
        return nullptr;
    return state;
}

// Whether bytes written at three corners of the picture read back there from the texture: the
// driver lays the texels out as the rows say.
bool texelsLand(QOpenGLFunctions_4_5_Core* gl, PLMappedTextures::Entry& e)
{
    const int w = e.picture.width, h = e.picture.height;
    // For a 100 x 50 picture these are (99, 0), (0, 49) and (99, 49). A wrong row stride shows at
    // the lower corners, and tiled texels show away from the origin.
    const int corners[3][2] = {{w - 1, 0}, {0, h - 1}, {w - 1, h - 1}};
    for (int i = 0; i < 3; ++i) {
        std::uint8_t* texel = e.picture.row(corners[i][1]) + qsizetype(corners[i][0]) * 4;
        // The mark differs from corner to corner, so one left by an earlier step cannot pass for
        // the next, even in a 1 x 1 picture where all three corners coincide. Its four bytes
        // differ too, which exposes a changed channel order.
        const std::uint8_t mark[4] = {std::uint8_t(0x5a + i), 0x3c, std::uint8_t(0xa5 - i), 0x81};
        std::memcpy(texel, mark, 4);
        std::uint8_t read[4] = {};
        gl->glGetTextureSubImage(e.texture->name(), 0, corners[i][0], corners[i][1], 0, 1, 1, 1, GL_RGBA,
                                 GL_UNSIGNED_BYTE, sizeof read, read);
        if (std::memcmp(read, mark, 4) != 0)
            return false;
    }
    return true;
}

// Adds a block of at least `need` bytes to the set, without a texture yet. The caller holds the
// set's lock and has a context current. Null means that a limit was reached or a step failed; the
// set's list and byte count are then unchanged.
PLMappedTextures::Entry* makeEntry(PLMappedTextures::State& s, qint64 need)
{
    if (int(s.entries.size()) >= PLMappedTextures::kMaxTextures || s.bytes + need > PLMappedTextures::kMaxBytes)
        return nullptr;
    // Rounded up to whole 64 KiB: a need of 23,296 bytes becomes 65,536, and 8,294,400 becomes
    // 8,323,072.
    const qint64 size = (need + 0xffff) / 0x10000 * 0x10000;
    VkExportMemoryAllocateInfo exportInfo{};
    exportInfo.sType = VK_STRUCTURE_TYPE_EXPORT_MEMORY_ALLOCATE_INFO;
    exportInfo.handleTypes = VK_EXTERNAL_MEMORY_HANDLE_TYPE_OPAQUE_FD_BIT;
    VkMemoryAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    info.pNext = &exportInfo;
    info.allocationSize = VkDeviceSize(size);
    info.memoryTypeIndex = s.vk->memoryType;
    auto e = std::make_unique<PLMappedTextures::Entry>();
    if (vkAllocateMemory(s.vk->device, &info, nullptr, &e->memory) != VK_SUCCESS) {
        PLLog("ERR: mapped textures: no memory for %lld bytes", static_cast<long long>(size));
        return nullptr;
    }
    const auto fail = [&](const char* what) -> PLMappedTextures::Entry* {
        PLLog("ERR: mapped textures: %s", what);
        // Freeing Vulkan memory also ends its mapping, so no separate unmap is needed.
        vkFreeMemory(s.vk->device, e->memory, nullptr);   // nothing of GL's reads it
        return nullptr;
    };
    void* mapped = nullptr;
    if (vkMapMemory(s.vk->device, e->memory, 0, VK_WHOLE_SIZE, 0, &mapped) != VK_SUCCESS || !mapped)
        return fail("the memory cannot be mapped");
    if (reinterpret_cast<std::uintptr_t>(mapped) % 64 != 0)
        return fail("the memory is not aligned for rows of texels");
    VkMemoryGetFdInfoKHR fdInfo{};
    fdInfo.sType = VK_STRUCTURE_TYPE_MEMORY_GET_FD_INFO_KHR;
    fdInfo.memory = e->memory;
    fdInfo.handleType = VK_EXTERNAL_MEMORY_HANDLE_TYPE_OPAQUE_FD_BIT;
    int fd = -1;
    if (s.vk->getMemoryFd(s.vk->device, &fdInfo, &fd) != VK_SUCCESS || fd < 0)
        return fail("the memory cannot be exported");
    QOpenGLFunctions_4_5_Core* gl = PLGL::functions();
    PLGL::clearErrors(gl);
    s.gl.createMemoryObjects(1, &e->memoryObject);
    s.gl.importMemoryFd(e->memoryObject, GLuint64(size), kHandleOpaqueFd, fd);   // the fd is GL's once imported
    if (gl->glGetError() != GL_NO_ERROR || !e->memoryObject) {
        ::close(fd);
        if (e->memoryObject)
            s.gl.deleteMemoryObjects(1, &e->memoryObject);   // no texture was made on it
        return fail("GL cannot import the memory");
    }
    // The entry joins the list and the byte count only now, after every step that can fail.
    e->texels = static_cast<std::uint8_t*>(mapped);
    e->bytes = size;
    s.bytes += size;
    s.entries.push_back(std::move(e));
    return s.entries.back().get();
}

// Makes the entry's texture w x h on its memory; false (logged) when it cannot.
bool shapeTexture(PLMappedTextures::State& s, PLMappedTextures::Entry& e, int w, int h, qsizetype bytesPerRow)
{
    // Clearing both first means that a failure below leaves an entry without a texture: `take`
    // cannot match it by size, but can still reshape its memory.
    e.texture.reset();   // its name goes; the memory object stays
    e.picture = PLCPUPicture{};
    const PLMTLPixelFormatInfo* info = PLMTLPixelFormatGetInfo(PLMTLPixelFormat::BGRA8Unorm);
    QOpenGLFunctions_4_5_Core* gl = PLGL::functions();
    if (!info || !gl)
        return false;
    PLGL::clearErrors(gl);
    GLuint name = 0;
    gl->glCreateTextures(GL_TEXTURE_2D, 1, &name);
    // Tiling has to be chosen before storage is attached, because it decides how the storage is
    // laid out. Linear rows are what lets the CPU address texels directly.
    gl->glTextureParameteri(name, kTextureTiling, kLinearTiling);
    s.gl.textureStorageMem2D(name, 1, info->internalFormat, w, h, e.memoryObject, 0);
    gl->glTextureParameteri(name, GL_TEXTURE_MAX_LEVEL, 0);
    if (gl->glGetError() != GL_NO_ERROR) {
        gl->glDeleteTextures(1, &name);
        PLLog("ERR: mapped textures: unable to make a %d x %d texture", w, h);
        return false;
    }
    // The wrapper owns the name from here on; if wrapping fails, the name is still ours to delete.
    e.texture = PLMTLTexture::wrap(name, PLMTLPixelFormat::BGRA8Unorm, w, h, true);
    if (!e.texture) {
        gl->glDeleteTextures(1, &name);
        return false;
    }
    e.picture.width = w;
    e.picture.height = h;
    e.picture.bytesPerRow = bytesPerRow;
    e.picture.bytes = {e.texels, keepBytes};
    // The layout is tested each time an entry is shaped. One mismatch marks the whole set as
    // broken, and every later `take` returns nothing.
    if (!texelsLand(gl, e)) {
        PLLog("ERR: mapped textures: the driver lays texels out otherwise; pictures go up as copies");
        s.broken = true;
        e.texture.reset();
        e.picture = PLCPUPicture{};
        return false;
    }
    return true;
}

} // namespace

PLMappedTextures::PLMappedTextures(std::unique_ptr<State> state) : state_(std::move(state)) {}

PLMappedTextures::~PLMappedTextures() = default;

PLMappedTextures* PLMappedTextures::forCurrentDevice()
{
    const auto device = RenderProperties::global().device();
    if (!device || !device->isSoftwareRenderer())
        return nullptr;
    Registry& r = registry();
    {
        std::lock_guard g(r.lock);
        // A set may be null here: an earlier failure for this device was recorded, so it is
        // neither retried nor logged again.
        for (const auto& [weak, set] : r.sets)
            if (weak.lock() == device)
                return set;
    }
    PLGLContextGuard guard;
    if (!guard)
        return nullptr;
    QString why;
    // Built without the registry lock, since creating the Vulkan device can be slow. Another
    // thread may register a set for the same device in the meantime, hence the second search under
    // the lock.
    auto state = stateFor(&why);
    std::lock_guard g(r.lock);
    for (const auto& [weak, set] : r.sets)
        if (weak.lock() == device)
            return set;   // made meanwhile on another thread; this state goes
    // Kept to the process's end: its memory objects may not go (see the header).
    PLMappedTextures* set = state ? new PLMappedTextures(std::move(state)) : nullptr;
    if (!set)
        PLLog("mapped textures: none on %s (%s); pictures go up as copies", qPrintable(device->name()),
              qPrintable(why));
    // Failures are recorded as well, but the early returns above are not, so a missing context is
    // tried again on the next call.
    r.sets.emplace_back(device, set);
    if (set)
        startTrimmer();
    return set;
}

int PLMappedTextures::made() const
{
    std::lock_guard g(state_->lock);
    return int(state_->entries.size());
}

std::optional<PLMappedTexture> PLMappedTextures::take(int w, int h)
{
    if (w < 1 || h < 1 || w > 16384 || h > 16384)
        return std::nullopt;
    // Rows as the software renderer lays them out: a multiple of 64 bytes, 4 rows at a time.
    const qsizetype bytesPerRow = (qsizetype(w) * 4 + 63) / 64 * 64;
    // For 100 x 50, a row of 400 bytes is padded to 448 and 50 rows become 52, so 23,296 bytes are
    // needed.
    const qint64 need = qint64(bytesPerRow) * ((h + 3) / 4 * 4);
    PLGLContextGuard guard;
    if (!guard)
        return std::nullopt;
    State& s = *state_;
    std::lock_guard g(s.lock);
    if (s.broken)
        return std::nullopt;
    Entry* same = nullptr;
    Entry* roomy = nullptr;
    for (const auto& e : s.entries) {
        // Two things must be over: the last holder has let go, and the GPU has passed the fence
        // left by that holder. An entry that was never taken has no fence.
        if (e->out.load(std::memory_order_acquire) || (e->released && !e->released->isSignaled()))
            continue;
        if (e->texture && e->picture.width == w && e->picture.height == h) {
            same = e.get();
            break;
        }
        // Keeps the smallest free block that is large enough, so larger ones remain for larger
        // pictures.
        if (e->bytes >= need && (!roomy || e->bytes < roomy->bytes))
            roomy = e.get();
    }
    Entry* e = same;
    if (!e) {
        // A new one before one of another size, which the movie of that size may want back.
        e = makeEntry(s, need);
        if (!e)
            e = roomy;
        if (!e || !shapeTexture(s, *e, w, h, bytesPerRow))
            return std::nullopt;
    }
    // Leftovers of the previous use are cleared before the entry is handed out. Its old write
    // fence says nothing about the new contents, and resetting `dropped` lets `trim` consider the
    // block again once it is returned.
    e->released.reset();
    e->dropped = false;
    e->texture->setWriteFence(nullptr);
    // Relaxed is enough for setting the flag: takers and the trimmer look at it under the lock,
    // and a holder only ever clears it.
    e->out.store(true, std::memory_order_relaxed);
    // Both results alias this one handle, so the entry comes back only when the texture and the
    // picture have both been let go, in either order. The allocator recycles the handle's
    // reference-count block.
    std::shared_ptr<Entry> handle(e, GiveBack{}, PLRecyclingAllocator<Entry>());
    return PLMappedTexture{std::shared_ptr<PLMTLTexture>(handle, e->texture.get()),
                           std::shared_ptr<PLCPUPicture>(handle, &e->picture)};
}

PLMappedTexture PLMappedTextures::pictureFor(PLCPUPictureRecycler& pictures, int w, int h)
{
    if (PLMappedTextures* set = forCurrentDevice())
        if (auto m = set->take(w, h))
            return std::move(*m);
    // The null texture tells the caller that these bytes are not a texture's and still have to be
    // uploaded.
    return {nullptr, pictures.take(w, h)};
}

void PLMappedTextures::trim(double idleSeconds)
{
    State& s = *state_;
    std::lock_guard g(s.lock);
    if (s.dropFailed)
        return;
    const std::int64_t now = nowNs(), idle = std::int64_t(idleSeconds * 1e9);
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    for (const auto& e : s.entries) {
        if (e->dropped || e->out.load(std::memory_order_acquire) ||
            now - e->idleSince.load(std::memory_order_relaxed) < idle)
            continue;
        const auto first = reinterpret_cast<std::uintptr_t>(e->texels);
        // Only whole pages inside the block may go, so the start is rounded up and the end down.
        // With 4096-byte pages, a block of 65,536 bytes at 0x1040 gives back 0x2000 to 0x11000.
        const std::uintptr_t begin = (first + page - 1) / page * page;
        const std::uintptr_t end = (first + std::uintptr_t(e->bytes)) / page * page;
        // MADV_REMOVE frees the backing store as well as the mapping's pages, and later reads find
        // zeros. The old picture is lost, but the mapping and the texture on it remain usable.
        if (end > begin && madvise(reinterpret_cast<void*>(begin), end - begin, MADV_REMOVE) != 0) {
            PLLog("ERR: mapped textures: their unused memory cannot be given back (%s)", std::strerror(errno));
            // A refusal ends trimming for the whole set, so the error is not repeated every
            // second.
            s.dropFailed = true;
            return;
        }
        e->dropped = true;
    }
}
