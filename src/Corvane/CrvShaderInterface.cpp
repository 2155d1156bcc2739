// A small SPIR-V reader of a module's declarations, and the comparison with a pipeline's layout and state.
#include "CrvShaderInterface.h"

#include <algorithm>
#include <sstream>
#include <unordered_map>
#include <utility>

namespace {

// ---- The few parts of the SPIR-V binary form read here ----

constexpr uint32_t spirvMagic = 0x07230203;
// Instructions start right after these words, so parseModule begins its walk here. Of the header
// itself only the magic number is checked.
constexpr std::size_t headerWords = 5;

// Opcodes as the SPIR-V standard numbers them, 16 bits wide because an instruction's first word
// keeps its opcode in the low half. An opcode not listed here is stepped over by parseModule, so
// reading a new kind of declaration needs an entry here and a case there.
enum Op : uint16_t {
    opName = 5,
    opEntryPoint = 15,
    opTypeBool = 20,
    opTypeInt = 21,
    opTypeFloat = 22,
    opTypeVector = 23,
    opTypeMatrix = 24,
    opTypeImage = 25,
    opTypeSampler = 26,
    opTypeSampledImage = 27,
    opTypeArray = 28,
    opTypeRuntimeArray = 29,
    opTypeStruct = 30,
    opTypePointer = 32,
    opConstant = 43,
    opSpecConstant = 50,
    opVariable = 59,
    opDecorate = 71,
    opMemberDecorate = 72,
    opTypeAccelerationStructure = 5341,
};

// Numbers from the SPIR-V standard. Block, BufferBlock, RowMajor and BuiltIn are kept as plain
// flags; the others carry a literal that is stored with them.
enum Decoration : uint32_t {
    decorationBlock = 2,
    decorationBufferBlock = 3,
    decorationRowMajor = 4,
    decorationArrayStride = 6,
    decorationMatrixStride = 7,
    decorationBuiltIn = 11,
    decorationLocation = 30,
    decorationBinding = 33,
    decorationDescriptorSet = 34,
    decorationOffset = 35,
};

// The storage classes that form a shader's interface. Variables of other classes, such as a
// module's private ones, are passed over by crvReadShaderInterface.
enum StorageClass : uint32_t {
    storageUniformConstant = 0,
    storageInput = 1,
    storageUniform = 2,
    storageOutput = 3,
    storagePushConstant = 9,
    storageStorageBuffer = 12,
};

// Image dimensions that change the descriptor type; the rest are treated alike by
// descriptorKindOf.
constexpr uint32_t dimBuffer = 5;
constexpr uint32_t dimSubpassData = 6;

// Counts, sizes and locations are 32-bit in the module and in the pipeline's state, and a module may give any of
// them: the arithmetic on them is done in 64 bits, and what is kept is held at the 32-bit limit, never wrapped.
uint32_t saturated(uint64_t value)
{
    // For example 65536 * 65536 is 2^32, which a plain cast would turn into 0; here it becomes
    // UINT32_MAX and still fails a comparison with a real limit.
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

// A block's bytes are counted up to a bound far past every 32-bit size, so that no product or sum of them wraps.
constexpr uint64_t bytesBound = uint64_t{1} << 40;

// Expects factors whose product may pass 64 bits, and returns bytesBound in place of any larger
// result.
uint64_t boundedProduct(uint64_t a, uint64_t b)
{
    // Dividing the bound tells of an overflow before the multiplication happens, and a zero factor
    // is let through first so that nothing is divided by it. With a = b = 2^32 - 1, bytesBound / a
    // is 256, b is larger, and the result is the bound.
    return a != 0 && b > bytesBound / a ? bytesBound : std::min(a * b, bytesBound);
}

// One type declaration: its opcode and operands after the result id.
struct TypeDeclaration {
    uint16_t op = 0;
    // The result id is dropped, so positions are one lower than in the instruction: a vector holds
    // {component type, count}, an array {element type, length id}, a pointer {storage class,
    // pointee}. A runtime array has only its element type.
    std::vector<uint32_t> operands;
};

// What a struct says of one member. Strides and row order of a matrix are found here and not on
// the matrix type, which is why blockBytes hands this down to the member's type.
struct MemberDecorations {
    std::optional<uint32_t> offset;
    std::optional<uint32_t> matrixStride;
    bool rowMajor = false;
    bool builtIn = false;
};

// Decorations of any id, whether a variable (set, binding, location) or a type (block flags, array
// stride, members). The optionals keep "not given" apart from a given 0.
struct IdDecorations {
    std::optional<uint32_t> set;
    std::optional<uint32_t> binding;
    std::optional<uint32_t> location;
    std::optional<uint32_t> arrayStride;
    bool block = false;
    bool bufferBlock = false;
    bool builtIn = false;
    // Keyed by the member's index in the struct; members without decorations have no entry.
    std::unordered_map<uint32_t, MemberDecorations> members;
};

struct Variable {
    uint32_t id = 0;
    // The variable's type is a pointer; pointeeOf gives the type of what it holds.
    uint32_t pointerType = 0;
    uint32_t storageClass = 0;
};

// Everything parseModule collects, looked up by id. A SPIR-V module puts names and decorations
// ahead of the types and variables they speak of, so lookups make sense only once the whole module
// has been walked.
struct Module {
    std::unordered_map<uint32_t, TypeDeclaration> types;
    std::unordered_map<uint32_t, uint32_t> constants;  // 32-bit integer constants (array lengths)
    std::unordered_map<uint32_t, IdDecorations> decorations;
    std::unordered_map<uint32_t, std::string> names;
    // In module order, which is also the order of the descriptors, inputs and outputs in the
    // result and so of the mismatch lines.
    std::vector<Variable> variables;
    // Empty until an entry point is met, and parseModule fails if it stays so.
    std::optional<uint32_t> executionModel;

    // Null for an id that declares no type read here. Ids come from the module itself and may
    // point nowhere, so callers test for it.
    const TypeDeclaration* type(uint32_t id) const
    {
        const auto found = types.find(id);
        return found != types.end() ? &found->second : nullptr;
    }
    const IdDecorations* decorationsOf(uint32_t id) const
    {
        const auto found = decorations.find(id);
        return found != decorations.end() ? &found->second : nullptr;
    }
    // Names are optional debug data in SPIR-V, so an empty result is normal and callers fall back
    // on another name or on none.
    std::string nameOf(uint32_t id) const
    {
        const auto found = names.find(id);
        return found != names.end() ? found->second : std::string();
    }
};

// A literal string: bytes packed little-endian into words, ended by a zero byte.
std::string literalString(const uint32_t* words, std::size_t count)
{
    // The lowest byte comes first: the word 0x6e69616d gives "main". A string without its zero
    // byte ends with the words it was given, so nothing past the instruction is read.
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        for (int byte = 0; byte < 4; ++byte) {
            const auto c = static_cast<char>((words[i] >> (8 * byte)) & 0xffu);
            if (c == '\0') return text;
            text.push_back(c);
        }
    }
    return text;
}

std::optional<VkShaderStageFlagBits> stageOfExecutionModel(uint32_t model)
{
    // The numbers are SPIR-V's execution models. Others, such as those of ray tracing, give
    // nothing, and crvReadShaderInterface then reports an error.
    switch (model) {
    case 0: return VK_SHADER_STAGE_VERTEX_BIT;
    case 1: return VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT;
    case 2: return VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT;
    case 3: return VK_SHADER_STAGE_GEOMETRY_BIT;
    case 4: return VK_SHADER_STAGE_FRAGMENT_BIT;
    case 5: return VK_SHADER_STAGE_COMPUTE_BIT;
    default: return std::nullopt;
    }
}

// Collects the declarations; an empty string, or why the words are no module.
std::string parseModule(const uint32_t* words, std::size_t wordCount, Module& module)
{
    // Both tests must come before the first word is read.
    if (words == nullptr || wordCount < headerWords) return "fewer words than a SPIR-V header";
    // Words are not byte-swapped, so a module in the other byte order is refused here too.
    if (words[0] != spirvMagic) return "no SPIR-V magic number";
    std::size_t at = headerWords;
    while (at < wordCount) {
        const uint32_t first = words[at];
        const auto op = static_cast<uint16_t>(first & 0xffffu);
        // The high half is the instruction's length in words, with this first word counted.
        // 0x0004003b is a variable (0x3b is 59) of four words, so it has three operands.
        const std::size_t count = first >> 16;
        // A length of 0 would keep the loop at the same word for ever, and one past the end would
        // let the operands be read outside the module.
        if (count == 0 || at + count > wordCount) {
            std::ostringstream reason;
            reason << "an instruction at word " << at << " runs past the module's end";
            return reason.str();
        }
        const uint32_t* operands = words + at + 1;
        const std::size_t operandCount = count - 1;
        // A literal that a short instruction lacks reads as 0, never as the next instruction's
        // first word.
        const auto operand = [&](std::size_t i) { return i < operandCount ? operands[i] : 0u; };
        switch (op) {
        case opName:
            // The first operand is the named id and the text fills the rest. A second name for the
            // same id replaces the first.
            if (operandCount >= 1) module.names[operands[0]] = literalString(operands + 1, operandCount - 1);
            break;
        case opEntryPoint:
            // The first entry point decides the stage for the whole module; later ones are
            // ignored.
            if (!module.executionModel && operandCount >= 1) module.executionModel = operands[0];
            break;
        case opTypeBool:
        case opTypeInt:
        case opTypeFloat:
        case opTypeVector:
        case opTypeMatrix:
        case opTypeImage:
        case opTypeSampler:
        case opTypeSampledImage:
        case opTypeArray:
        case opTypeRuntimeArray:
        case opTypeStruct:
        case opTypePointer:
        case opTypeAccelerationStructure:
            if (operandCount >= 1) {
                // The result id becomes the key and the remaining operands are copied up to the
                // instruction's end. A four-word vector declaration of id 7 with operands {7, 6,
                // 3} is stored under 7 as {6, 3}: three components of type 6.
                module.types[operands[0]] =
                    TypeDeclaration{op, std::vector<uint32_t>(operands + 1, operands + count - 1)};
            }
            break;
        case opConstant:
        case opSpecConstant:
            // Result type, result id, value (the low word of a wider one).
            if (operandCount >= 3) module.constants[operands[1]] = operands[2];
            break;
        case opVariable:
            // The instruction gives result type, result id, storage class, and the first two
            // change places to match Variable's fields.
            if (operandCount >= 3) module.variables.push_back({operands[1], operands[0], operands[2]});
            break;
        case opDecorate: {
            if (operandCount < 2) break;
            // This makes an entry even when the decoration is one the switch ignores, so finding
            // an entry says only that the id was decorated.
            IdDecorations& d = module.decorations[operands[0]];
            switch (operands[1]) {
            case decorationBlock: d.block = true; break;
            case decorationBufferBlock: d.bufferBlock = true; break;
            case decorationBuiltIn: d.builtIn = true; break;
            case decorationArrayStride: d.arrayStride = operand(2); break;
            case decorationLocation: d.location = operand(2); break;
            case decorationBinding: d.binding = operand(2); break;
            case decorationDescriptorSet: d.set = operand(2); break;
            default: break;
            }
            break;
        }
        case opMemberDecorate: {
            if (operandCount < 3) break;
            // The operands are the struct's id, the member's index, the decoration and its
            // literal. As above, the entries exist even for a decoration that is ignored.
            MemberDecorations& m = module.decorations[operands[0]].members[operands[1]];
            switch (operands[2]) {
            case decorationOffset: m.offset = operand(3); break;
            case decorationMatrixStride: m.matrixStride = operand(3); break;
            case decorationRowMajor: m.rowMajor = true; break;
            case decorationBuiltIn: m.builtIn = true; break;
            default: break;
            }
            break;
        }
        default: break;
        }
        // The length alone leads to the next instruction, which is how opcodes not read here are
        // skipped without knowing their layout.
        at += count;
    }
    // Callers read the execution model without testing it once this function has returned an empty
    // string.
    if (!module.executionModel) return "no entry point";
    return {};
}

// ---- Types ----

// The type behind a pointer type id, or 0.
uint32_t pointeeOf(const Module& module, uint32_t pointerType)
{
    // SPIR-V has no id 0, so later lookups of the returned 0 find no type and the variable falls
    // out by itself.
    const TypeDeclaration* pointer = module.type(pointerType);
    return pointer != nullptr && pointer->op == opTypePointer && pointer->operands.size() >= 2 ? pointer->operands[1]
                                                                                               : 0;
}

uint32_t arrayLength(const Module& module, const TypeDeclaration& array)
{
    // A result of 0 stands for "no known length": a runtime array, or a length whose id is not a
    // constant kept in the module, such as one computed from specialisation constants.
    if (array.op == opTypeRuntimeArray || array.operands.size() < 2) return 0;
    const auto found = module.constants.find(array.operands[1]);
    return found != module.constants.end() ? found->second : 0;
}

// Peels arrays off a type: the element type and how many elements (0 when some array has no fixed size).
std::pair<uint32_t, uint32_t> peelArrays(const Module& module, uint32_t typeId)
{
    // A type that is no array comes back unchanged with a count of 1.
    uint64_t count = 1;
    // The limit ends the walk in a malformed module whose array type names itself as its element.
    for (int depth = 0; depth < 16; ++depth) {
        const TypeDeclaration* type = module.type(typeId);
        if (type == nullptr || (type->op != opTypeArray && type->op != opTypeRuntimeArray) || type->operands.empty()) {
            break;
        }
        // Both factors fit in 32 bits, so the 64-bit product cannot wrap. An array of 3 arrays of
        // 4 floats gives 1 * 3 * 4 = 12, while a single unsized array makes the count 0 and it
        // stays 0.
        count = saturated(count * arrayLength(module, *type));
        typeId = type->operands[0];
    }
    return {typeId, static_cast<uint32_t>(count)};
}

// The scalar type under vectors and matrices.
const TypeDeclaration* scalarOf(const Module& module, uint32_t typeId)
{
    // A matrix needs three lookups: itself, its column vector, the scalar. The limit only matters
    // for types that refer back to themselves.
    for (int depth = 0; depth < 4; ++depth) {
        const TypeDeclaration* type = module.type(typeId);
        if (type == nullptr) return nullptr;
        if (type->op != opTypeVector && type->op != opTypeMatrix) return type;
        if (type->operands.empty()) return nullptr;
        typeId = type->operands[0];
    }
    return nullptr;
}

// Vectors and matrices take the kind of their scalar. Structs, booleans and unknown types are
// "other".
CrvNumberKind numberKindOf(const Module& module, uint32_t typeId)
{
    const TypeDeclaration* scalar = scalarOf(module, typeId);
    if (scalar == nullptr) return CrvNumberKind::other;
    if (scalar->op == opTypeFloat) return CrvNumberKind::floating;
    // An integer type's operands are its width and its signedness, where 0 means unsigned.
    if (scalar->op == opTypeInt && scalar->operands.size() >= 2) {
        return scalar->operands[1] != 0 ? CrvNumberKind::signedInteger : CrvNumberKind::unsignedInteger;
    }
    return CrvNumberKind::other;
}

uint32_t scalarBytes(const TypeDeclaration* scalar)
{
    if (scalar == nullptr) return 0;
    if ((scalar->op == opTypeInt || scalar->op == opTypeFloat) && !scalar->operands.empty()) {
        // The width is in bits: 64 becomes 8 bytes.
        return scalar->operands[0] / 8;
    }
    return 4;  // a boolean in a block is stored as a 32-bit value
}

// The locations a type takes (a 64-bit three- or four-component vector takes two, a matrix one per column).
uint32_t locationsOf(const Module& module, uint32_t typeId)
{
    // Arrays are taken off first, so the matrix and vector rules below see one element.
    const auto [element, count] = peelArrays(module, typeId);
    const TypeDeclaration* type = module.type(element);
    uint64_t perElement = 1;
    if (type != nullptr) {
        uint32_t columns = 1;
        uint32_t vectorId = element;
        // A matrix is measured by its columns: their number, and the vector type each has.
        if (type->op == opTypeMatrix && type->operands.size() >= 2) {
            columns = type->operands[1];
            vectorId = type->operands[0];
        }
        const TypeDeclaration* vector = module.type(vectorId);
        uint32_t components = 1;
        if (vector != nullptr && vector->op == opTypeVector && vector->operands.size() >= 2) {
            components = vector->operands[1];
        }
        const bool wide = scalarBytes(scalarOf(module, vectorId)) == 8 && components > 2;
        // A 3-column matrix of three-component 64-bit vectors takes 3 * 2 = 6 locations; a
        // two-component 64-bit vector still takes one.
        perElement = uint64_t{columns} * (wide ? 2 : 1);
    }
    // An unsized array has count 0 yet is taken as one element, so a variable always covers at
    // least one location.
    return saturated(std::max(count, 1u) * perElement);
}

// The bytes a member of a block takes, by its offsets and strides.
uint64_t blockBytes(const Module& module, uint32_t typeId, const MemberDecorations* member, int depth)
{
    const TypeDeclaration* type = module.type(typeId);
    // Unknown types count as no bytes, and the depth limit stops the recursion when a malformed
    // struct or array contains itself.
    if (type == nullptr || depth > 16) return 0;
    switch (type->op) {
    case opTypeInt:
    case opTypeFloat:
    case opTypeBool: return scalarBytes(type);
    case opTypeVector:
        // Only the components count, with no padding: three 32-bit floats are 12 bytes.
        return type->operands.size() >= 2 ? boundedProduct(type->operands[1], scalarBytes(scalarOf(module, typeId)))
                                          : 0;
    case opTypeMatrix: {
        if (type->operands.size() < 2) return 0;
        const uint32_t columns = type->operands[1];
        const TypeDeclaration* column = module.type(type->operands[0]);
        // The rows are the component count of the column vector.
        const uint32_t rows = column != nullptr && column->operands.size() >= 2 ? column->operands[1] : 0;
        // Without a declared stride the columns are taken as tightly packed.
        const uint64_t stride = member != nullptr && member->matrixStride
                                    ? *member->matrixStride
                                    : boundedProduct(rows, scalarBytes(scalarOf(module, typeId)));
        // The stride separates columns, or rows when the member is row-major. Four columns of
        // three rows with stride 16 take 4 * 16 = 64 bytes by columns and 3 * 16 = 48 by rows.
        return boundedProduct(member != nullptr && member->rowMajor ? rows : columns, stride);
    }
    case opTypeArray: {
        const IdDecorations* decorations = module.decorationsOf(typeId);
        const uint64_t length = arrayLength(module, *type);
        if (decorations != nullptr && decorations->arrayStride) {
            // The last element counts with its full stride: three floats with stride 16 take 48
            // bytes, not 36.
            return boundedProduct(length, *decorations->arrayStride);
        }
        // The member's decorations go down to the element, since an array of matrices has its
        // matrix stride and row order on the struct member.
        return type->operands.empty()
                   ? 0
                   : boundedProduct(length, blockBytes(module, type->operands[0], member, depth + 1));
    }
    case opTypeStruct: {
        const IdDecorations* decorations = module.decorationsOf(typeId);
        // The furthest byte any member reaches, not a sum: members may be declared in another
        // order than their offsets, and gaps count.
        uint64_t end = 0;
        for (uint32_t i = 0; i < type->operands.size(); ++i) {
            const MemberDecorations* inner = nullptr;
            if (decorations != nullptr) {
                const auto found = decorations->members.find(i);
                if (found != decorations->members.end()) inner = &found->second;
            }
            // A member without an offset is placed right after the furthest byte so far.
            const uint64_t offset = inner != nullptr && inner->offset ? *inner->offset : end;
            // A 12-byte vector at offset 0 and a float at offset 12 give max(12, 16) = 16. A
            // 32-bit offset plus at most bytesBound cannot wrap, and the sum is cut back to the
            // bound.
            end = std::max(end, std::min(offset + blockBytes(module, type->operands[i], inner, depth + 1), bytesBound));
        }
        return end;
    }
    default: return 0;  // a runtime array adds nothing that a range must cover ahead of time
    }
}

// ---- Descriptors ----

struct DescriptorKind {
    // The kind is wording for the mismatch lines; checkDescriptors compares only the accepted
    // types.
    std::string kind;
    std::vector<VkDescriptorType> accepted;
};

// Takes the element type with its arrays already removed. An empty result means that the variable
// is no descriptor known here, and it is left out of the interface.
std::optional<DescriptorKind> descriptorKindOf(const Module& module, uint32_t storageClass, uint32_t element)
{
    const TypeDeclaration* type = module.type(element);
    if (type == nullptr) return std::nullopt;
    const IdDecorations* decorations = module.decorationsOf(element);
    // This test must come before the uniform one: older SPIR-V puts storage buffers in the Uniform
    // class too, told apart only by the BufferBlock decoration.
    if (storageClass == storageStorageBuffer ||
        (storageClass == storageUniform && decorations != nullptr && decorations->bufferBlock)) {
        return DescriptorKind{"storage block",
                              {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC}};
    }
    if (storageClass == storageUniform) {
        return DescriptorKind{"uniform block",
                              {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC}};
    }
    if (storageClass != storageUniformConstant) return std::nullopt;
    switch (type->op) {
    case opTypeSampledImage:
        return DescriptorKind{"combined image sampler", {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER}};
    case opTypeSampler:
        // Vulkan lets a separate sampler, like a separate sampled image below, be read from a
        // combined image sampler binding.
        return DescriptorKind{"sampler", {VK_DESCRIPTOR_TYPE_SAMPLER, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER}};
    case opTypeAccelerationStructure:
        return DescriptorKind{"acceleration structure", {VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR}};
    case opTypeImage: {
        // Sampled type, dim, depth, arrayed, multisampled, sampled (1: with a sampler, 2: storage), format.
        const uint32_t dim = type->operands.size() > 1 ? type->operands[1] : 0;
        const uint32_t sampled = type->operands.size() > 5 ? type->operands[5] : 0;
        // Tested before the storage cases, because SPIR-V marks subpass images with sampled 2 as
        // well and they would pass for storage images.
        if (dim == dimSubpassData) return DescriptorKind{"input attachment", {VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT}};
        // Texel buffers are image types in SPIR-V but have descriptor types of their own, so they
        // are sorted out before the plain images.
        if (dim == dimBuffer) {
            if (sampled == 2) return DescriptorKind{"storage texel buffer", {VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER}};
            return DescriptorKind{"uniform texel buffer", {VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER}};
        }
        if (sampled == 2) return DescriptorKind{"storage image", {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE}};
        return DescriptorKind{"sampled image",
                              {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER}};
    }
    default: return std::nullopt;
    }
}

// Whether an input or output is a built-in (the variable, or every member of its block).
bool isBuiltIn(const Module& module, uint32_t variable, uint32_t typeId)
{
    // A lone built-in carries the decoration on the variable itself; built-ins gathered in a block
    // carry it on the block's members.
    const IdDecorations* own = module.decorationsOf(variable);
    if (own != nullptr && own->builtIn) return true;
    // Arrays come off first because some stages receive an array of such blocks, one for each
    // vertex.
    const IdDecorations* block = module.decorationsOf(peelArrays(module, typeId).first);
    if (block == nullptr) return false;
    // The first built-in member settles it, as SPIR-V does not let a block mix built-in members
    // with others.
    return std::any_of(block->members.begin(), block->members.end(),
                       [](const auto& member) { return member.second.builtIn; });
}

// ---- Names for the console ----

const char* descriptorTypeName(VkDescriptorType type)
{
    // Names what the pipeline layout holds, so a buffer is a "buffer" here, while the shader's
    // side of the line calls it a "block".
    switch (type) {
    case VK_DESCRIPTOR_TYPE_SAMPLER: return "sampler";
    case VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER: return "combined image sampler";
    case VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE: return "sampled image";
    case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE: return "storage image";
    case VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER: return "uniform texel buffer";
    case VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER: return "storage texel buffer";
    case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER: return "uniform buffer";
    case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER: return "storage buffer";
    case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC: return "dynamic uniform buffer";
    case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC: return "dynamic storage buffer";
    case VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT: return "input attachment";
    case VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR: return "acceleration structure";
    default: return "descriptor of another type";
    }
}

const char* stageName(VkShaderStageFlagBits stage)
{
    switch (stage) {
    case VK_SHADER_STAGE_VERTEX_BIT: return "vertex";
    case VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT: return "tessellation control";
    case VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT: return "tessellation evaluation";
    case VK_SHADER_STAGE_GEOMETRY_BIT: return "geometry";
    case VK_SHADER_STAGE_FRAGMENT_BIT: return "fragment";
    case VK_SHADER_STAGE_COMPUTE_BIT: return "compute";
    default: return "other";
    }
}

const char* numberKindName(CrvNumberKind kind)
{
    switch (kind) {
    case CrvNumberKind::floating: return "floating-point";
    case CrvNumberKind::signedInteger: return "signed integer";
    case CrvNumberKind::unsignedInteger: return "unsigned integer";
    case CrvNumberKind::other: break;
    }
    return "other";
}

std::string quoted(const std::string& name)
{
    // The leading space is part of the result, so callers append it directly and an unnamed item
    // leaves no stray space or quotes.
    return name.empty() ? std::string() : " \"" + name + "\"";
}

std::string describe(const CrvShaderDescriptor& d)
{
    std::ostringstream text;
    // Reads like: set 0, binding 2 (uniform block "Camera").
    text << "set " << d.set << ", binding " << d.binding << " (" << d.kind << quoted(d.name) << ")";
    return text.str();
}

std::string describe(const char* direction, const CrvShaderLocation& l)
{
    std::ostringstream text;
    text << direction << " location " << l.location;
    // The last location is included: location 2 with a count of 3 reads "2 to 4". The sum is made
    // in 64 bits, as both parts can be anywhere up to the 32-bit limit.
    if (l.locationCount > 1) text << " to " << (uint64_t{l.location} + l.locationCount - 1);
    text << " (" << numberKindName(l.kind) << quoted(l.name) << ")";
    return text.str();
}

// Adds at most one line for each descriptor, for the first test it fails: presence, type, stage,
// then count. Bindings that the layout has and the shader does not use are not reported.
void checkDescriptors(const CrvShaderInterface& shader, const CrvPipelineInterface& pipeline,
                      std::vector<std::string>& out)
{
    for (const CrvShaderDescriptor& d : shader.descriptors) {
        const VkDescriptorSetLayoutBinding* found = nullptr;
        // The set number comes from the module, so it is checked before it indexes the layout's
        // sets.
        if (d.set < pipeline.descriptorSets.size()) {
            for (const VkDescriptorSetLayoutBinding& b : pipeline.descriptorSets[d.set]) {
                if (b.binding == d.binding) found = &b;
            }
        }
        // The line is begun before it is known to be needed; a descriptor that passes every test
        // drops it at the continue below.
        std::ostringstream line;
        line << describe(d) << ": ";
        if (found == nullptr) {
            line << "not in the pipeline layout";
            if (d.set >= pipeline.descriptorSets.size()) {
                line << ", which has " << pipeline.descriptorSets.size()
                     << (pipeline.descriptorSets.size() == 1 ? " set" : " sets");
            }
        } else if (std::find(d.acceptedTypes.begin(), d.acceptedTypes.end(), found->descriptorType) ==
                   d.acceptedTypes.end()) {
            line << "the pipeline layout has a " << descriptorTypeName(found->descriptorType) << " there";
        } else if ((found->stageFlags & static_cast<VkShaderStageFlags>(shader.stage)) == 0) {
            line << "the pipeline layout does not give it to the " << stageName(shader.stage) << " stage";
        } else if (d.count == 0 || d.count > found->descriptorCount) {
            // A count of 0 comes from an unsized array and is reported whatever the layout gives.
            // Otherwise the layout may give more descriptors than the shader takes, but not fewer.
            line << "the shader takes " << (d.count == 0 ? std::string("an unsized array of") : std::to_string(d.count))
                 << " descriptors, the pipeline layout gives " << found->descriptorCount;
        } else {
            continue;
        }
        out.push_back(line.str());
    }
}

// Adds one line for each block that the stage's ranges do not cover completely. Several ranges may
// cover a block together, and an empty block passes at once.
void checkPushConstants(const CrvShaderInterface& shader, const CrvPipelineInterface& pipeline,
                        std::vector<std::string>& out)
{
    for (const CrvShaderPushConstants& block : shader.pushConstants) {
        // Every byte must lie in a range given to this stage: walk from the first byte through ranges that reach it.
        const uint64_t end = uint64_t{block.offset} + block.size;
        uint64_t reached = block.offset;
        // Ranges may stand in any order, so the list is gone through again as long as a pass gets
        // further. For bytes 0 to 80 with ranges 64 to 96 and 0 to 64, the first pass reaches 64
        // and the second 96. A pass that gains nothing ends the loop at a gap.
        for (bool advanced = true; reached < end && advanced;) {
            advanced = false;
            for (const VkPushConstantRange& range : pipeline.pushConstantRanges) {
                const uint64_t rangeEnd = uint64_t{range.offset} + range.size;
                // Requiring reached < rangeEnd makes every step a gain, so the walk must end; an
                // empty range can never match.
                if ((range.stageFlags & static_cast<VkShaderStageFlags>(shader.stage)) != 0 &&
                    range.offset <= reached && reached < rangeEnd) {
                    reached = rangeEnd;
                    advanced = true;
                }
            }
        }
        const bool covered = reached >= end;
        if (covered) continue;
        std::ostringstream line;
        line << "push constants" << quoted(block.name) << " (bytes " << block.offset << " to " << end
             << "): not in the pipeline layout's push-constant ranges of the " << stageName(shader.stage) << " stage";
        out.push_back(line.str());
    }
}

// Each location an input takes needs an attribute, that attribute a binding in the layout, and its
// format the input's number kind. Attributes the shader does not read are not reported.
void checkVertexInputs(const CrvShaderInterface& shader, const CrvPipelineInterface& pipeline,
                       std::vector<std::string>& out)
{
    for (const CrvShaderLocation& input : shader.inputs) {
        // In 64 bits, so that a location near the 32-bit limit does not wrap and skip the loop.
        const uint64_t end = uint64_t{input.location} + input.locationCount;
        for (uint64_t location = input.location; location < end; ++location) {
            const auto attribute =
                std::find_if(pipeline.vertexAttributes.begin(), pipeline.vertexAttributes.end(),
                             [location](const VkVertexInputAttributeDescription& a) { return a.location == location; });
            std::ostringstream line;
            line << describe("input", input) << ": ";
            if (attribute == pipeline.vertexAttributes.end()) {
                line << "the vertex input layout has no attribute at location " << location;
            } else if (std::none_of(
                           pipeline.vertexBindings.begin(), pipeline.vertexBindings.end(),
                           [&](const VkVertexInputBindingDescription& b) { return b.binding == attribute->binding; })) {
                line << "the attribute at location " << location << " reads binding " << attribute->binding
                     << ", which the vertex input layout lacks";
            } else if (crvFormatNumberKind(attribute->format) != input.kind) {
                // Only the kind of number is compared. An attribute with fewer or more components
                // than the input is no mismatch here.
                line << "the attribute at location " << location << " is "
                     << numberKindName(crvFormatNumberKind(attribute->format));
            } else {
                continue;
            }
            out.push_back(line.str());
            break;  // one line for one variable
        }
    }
}

// Output locations are indexes into the colour attachments, so each one taken must exist and hold
// the same kind of number as the shader writes.
void checkFragmentOutputs(const CrvShaderInterface& shader, const CrvPipelineInterface& pipeline,
                          std::vector<std::string>& out)
{
    const std::size_t attachments = pipeline.colorAttachmentFormats.size();
    for (const CrvShaderLocation& output : shader.outputs) {
        std::ostringstream line;
        line << describe("output", output) << ": ";
        // This bound also guards the indexing below. An output at location 1 taking two locations
        // needs 3 attachments, so with 2 it is reported here and no format is looked up.
        if (uint64_t{output.location} + output.locationCount > attachments) {
            line << "the render pass has " << attachments
                 << (attachments == 1 ? " colour attachment" : " colour attachments");
        } else {
            bool fits = true;
            for (uint32_t i = 0; i < output.locationCount && fits; ++i) {
                const VkFormat format = pipeline.colorAttachmentFormats[output.location + i];
                // The first attachment that differs ends the loop, so one output gives one line.
                // An undefined format counts as "other" and so differs from floating-point and
                // integer outputs.
                fits = crvFormatNumberKind(format) == output.kind;
                if (!fits)
                    line << "colour attachment " << (output.location + i) << " is "
                         << numberKindName(crvFormatNumberKind(format));
            }
            if (fits) continue;
        }
        out.push_back(line.str());
    }
}

}  // namespace

// Collects all declarations first and then sorts the variables by storage class into descriptors,
// push constants, inputs and outputs. The result holds either an error or a shader, so callers can
// tell failure by the missing shader.
CrvShaderInterfaceReading crvReadShaderInterface(const uint32_t* words, std::size_t wordCount)
{
    Module module;
    CrvShaderInterfaceReading reading;
    reading.error = parseModule(words, wordCount, module);
    if (!reading.error.empty()) return reading;
    const std::optional<VkShaderStageFlagBits> stage = stageOfExecutionModel(*module.executionModel);
    if (!stage) {
        reading.error = "an entry point of a stage other than the graphics and compute ones";
        return reading;
    }

    CrvShaderInterface shader;
    shader.stage = *stage;
    // All variables declared in the module are taken, without asking whether the entry point uses
    // them.
    for (const Variable& variable : module.variables) {
        const uint32_t pointee = pointeeOf(module, variable.pointerType);
        const IdDecorations* decorations = module.decorationsOf(variable.id);
        switch (variable.storageClass) {
        case storageUniformConstant:
        case storageUniform:
        case storageStorageBuffer: {
            // Only the arrays outside the block or image are removed; their total is the
            // descriptor count. Arrays inside a block belong to its contents.
            const auto [element, count] = peelArrays(module, pointee);
            const std::optional<DescriptorKind> kind = descriptorKindOf(module, variable.storageClass, element);
            if (!kind) break;
            CrvShaderDescriptor d;
            // A missing set or binding is read as 0.
            d.set = decorations != nullptr && decorations->set ? *decorations->set : 0;
            d.binding = decorations != nullptr && decorations->binding ? *decorations->binding : 0;
            d.kind = kind->kind;
            d.acceptedTypes = kind->accepted;
            d.count = count;
            // For a block the type's name is preferred, with the variable's name as the fallback,
            // since a block may be declared without an instance name.
            const bool isBlock = module.type(element) != nullptr && module.type(element)->op == opTypeStruct;
            d.name = isBlock ? module.nameOf(element) : std::string();
            if (d.name.empty()) d.name = module.nameOf(variable.id);
            shader.descriptors.push_back(std::move(d));
            break;
        }
        case storagePushConstant: {
            CrvShaderPushConstants block;
            block.name = module.nameOf(pointee);
            if (block.name.empty()) block.name = module.nameOf(variable.id);
            const IdDecorations* members = module.decorationsOf(pointee);
            // The block starts at its lowest member offset, not at 0, because stages often share
            // one push-constant space and each declares only its own part.
            uint32_t first = 0;
            if (members != nullptr && !members->members.empty()) {
                first = UINT32_MAX;
                for (const auto& [index, member] : members->members) {
                    // A decorated member without an offset counts as starting at 0, which makes
                    // the checked span larger rather than smaller.
                    first = std::min(first, member.offset.value_or(0));
                }
            }
            // No struct member encloses the block itself, hence the null.
            const uint64_t end = blockBytes(module, pointee, nullptr, 0);
            // Holding the start at or below the end keeps the subtraction from wrapping when the
            // members add up to no bytes. Two 16-byte vectors at offsets 64 and 80 give end 96,
            // offset 64 and size 32.
            block.offset = static_cast<uint32_t>(std::min<uint64_t>(first, end));
            block.size = saturated(end - block.offset);
            shader.pushConstants.push_back(std::move(block));
            break;
        }
        case storageInput:
        case storageOutput: {
            // Built-ins have no location and are matched by neither vertex attributes nor
            // attachments; left in, they would be checked as location 0.
            if (isBuiltIn(module, variable.id, pointee)) break;
            CrvShaderLocation location;
            location.location = decorations != nullptr && decorations->location ? *decorations->location : 0;
            location.locationCount = locationsOf(module, pointee);
            // numberKindOf does not look through arrays, so they are removed first.
            location.kind = numberKindOf(module, peelArrays(module, pointee).first);
            location.name = module.nameOf(variable.id);
            (variable.storageClass == storageInput ? shader.inputs : shader.outputs).push_back(std::move(location));
            break;
        }
        default: break;
        }
    }
    // Set only here, after every early return, so its presence means the module was read to its
    // end.
    reading.shader = std::move(shader);
    return reading;
}

// An empty list means that no mismatch was found. Lines come in a fixed order: descriptors, push
// constants, then the checks of the stage.
std::vector<std::string> crvShaderInterfaceMismatches(const CrvShaderInterface& shader,
                                                      const CrvPipelineInterface& pipeline)
{
    std::vector<std::string> mismatches;
    checkDescriptors(shader, pipeline, mismatches);
    checkPushConstants(shader, pipeline, mismatches);
    // Only the vertex stage takes its inputs from vertex attributes; a later stage gets them from
    // the stage before it, which this comparison does not cover.
    if (shader.stage == VK_SHADER_STAGE_VERTEX_BIT) checkVertexInputs(shader, pipeline, mismatches);
    // Likewise only fragment outputs go to colour attachments.
    if (shader.stage == VK_SHADER_STAGE_FRAGMENT_BIT) checkFragmentOutputs(shader, pipeline, mismatches);
    return mismatches;
}

// Gives the kind of number a shader sees for a format, to be compared with numberKindOf's answer
// for the shader's own type. An integer format missing from the lists would fall through to
// floating-point, so a new one must be added to its list.
CrvNumberKind crvFormatNumberKind(VkFormat format)
{
    switch (format) {
    // Named apart from the default, which would otherwise call it floating-point and let it match
    // a float output.
    case VK_FORMAT_UNDEFINED: return CrvNumberKind::other;
    case VK_FORMAT_R8_UINT:
    case VK_FORMAT_R8G8_UINT:
    case VK_FORMAT_R8G8B8_UINT:
    case VK_FORMAT_B8G8R8_UINT:
    case VK_FORMAT_R8G8B8A8_UINT:
    case VK_FORMAT_B8G8R8A8_UINT:
    case VK_FORMAT_A8B8G8R8_UINT_PACK32:
    case VK_FORMAT_A2R10G10B10_UINT_PACK32:
    case VK_FORMAT_A2B10G10R10_UINT_PACK32:
    case VK_FORMAT_R16_UINT:
    case VK_FORMAT_R16G16_UINT:
    case VK_FORMAT_R16G16B16_UINT:
    case VK_FORMAT_R16G16B16A16_UINT:
    case VK_FORMAT_R32_UINT:
    case VK_FORMAT_R32G32_UINT:
    case VK_FORMAT_R32G32B32_UINT:
    case VK_FORMAT_R32G32B32A32_UINT:
    case VK_FORMAT_R64_UINT:
    case VK_FORMAT_R64G64_UINT:
    case VK_FORMAT_R64G64B64_UINT:
    case VK_FORMAT_R64G64B64A64_UINT:
    case VK_FORMAT_S8_UINT: return CrvNumberKind::unsignedInteger;
    case VK_FORMAT_R8_SINT:
    case VK_FORMAT_R8G8_SINT:
    case VK_FORMAT_R8G8B8_SINT:
    case VK_FORMAT_B8G8R8_SINT:
    case VK_FORMAT_R8G8B8A8_SINT:
    case VK_FORMAT_B8G8R8A8_SINT:
    case VK_FORMAT_A8B8G8R8_SINT_PACK32:
    case VK_FORMAT_A2R10G10B10_SINT_PACK32:
    case VK_FORMAT_A2B10G10R10_SINT_PACK32:
    case VK_FORMAT_R16_SINT:
    case VK_FORMAT_R16G16_SINT:
    case VK_FORMAT_R16G16B16_SINT:
    case VK_FORMAT_R16G16B16A16_SINT:
    case VK_FORMAT_R32_SINT:
    case VK_FORMAT_R32G32_SINT:
    case VK_FORMAT_R32G32B32_SINT:
    case VK_FORMAT_R32G32B32A32_SINT:
    case VK_FORMAT_R64_SINT:
    case VK_FORMAT_R64G64_SINT:
    case VK_FORMAT_R64G64B64_SINT:
    case VK_FORMAT_R64G64B64A64_SINT: return CrvNumberKind::signedInteger;
    // Formats with both depth and stencil, such as VK_FORMAT_D24_UNORM_S8_UINT, also end here and
    // are judged by their depth part.
    default: return CrvNumberKind::floating;  // normalised, scaled, sRGB and floating-point formats
    }
}
