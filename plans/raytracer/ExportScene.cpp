/*
 * Writes the whole design as one ray tracer scene, together with the pictures its textures use.
 * Export collects the lamps that are lit, writes the settings, camera, lights and background, and
 * then sends the furniture, lamp, wall and floor groups through the base writer. That writer calls
 * WriteTexture for each mesh, which turns the merged state and the part's reflection into a
 * texture block and saves the picture as a PNG in the scene's folder. The camera must be set
 * before AddDefaultLights, which takes directions from it, and both must come before Export. The
 * light records and the background belong to the exporter, the camera does not.
 */
#include "plans/raytracer/ExportScene.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <osg/Geometry>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/TexGen>
#include <osg/TexMat>
#include <osg/Texture2D>
#include <osgDB/WriteFile>

#include "platform/Text.h"
#include "scene/furniture/InDoorObject.h"
#include "scene/furniture/LightInDoorObject.h"
#include "scene/rooms/Floor.h"
#include "scene/rooms/FloorSurface.h"
#include "scene/strips/StripItem.h"
#include "scene/view/SceneGraph.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSurface.h"

namespace OFFLINE_RENDER {

// Adds one light record for each lamp that is switched on; other geodes are ignored. The records
// are made with new, and CExportScene's destructor deletes the ones in its list.
void CGetLightListVisitor::apply(osg::Geode& geode)
{
    auto* lamp = dynamic_cast<RENDERENGINE::CLightInDoorObject*>(&geode);
    if (!lamp || !lamp->IsLightOn())
        return;
    osg::Vec3f position(0.0f, 0.0f, 0.0f);
    // The lamp's own position is carried through the matrix of its first parent only; transforms
    // further up are not applied. Without such a parent the light stays at the origin.
    if (lamp->getNumParents() > 0)
        if (auto* transform = dynamic_cast<osg::MatrixTransform*>(lamp->getParent(0)))
            position = lamp->position * transform->getMatrix();
    auto* light = new LightInfo;
    light->position = position;
    switch (lamp->lightType) {
    case 2:
        light->kind = 2;
        // A parallel light at a fifth of the lamp's colour: a channel of 1.0 becomes 0.2.
        light->colour = lamp->color * 0.2f;
        // The scene language wants a point to aim at rather than a direction, so the direction is
        // added to the position.
        light->pointAt = position + lamp->direction;
        break;
    case 1:
        light->kind = 1;
        // Spot and point lights get a fixed warm colour, whatever the lamp's own colour is.
        light->colour.set(0.5f, 0.5f, 0.4f);
        light->pointAt = position + lamp->direction;
        // The lamp keeps its angles in radians and the scene language takes degrees: 0.5236
        // becomes about 30.
        light->radius = static_cast<float>(lamp->innerAngle * 180.0 / 3.141592653589793);
        light->falloff = static_cast<float>(lamp->cutOffAngle * 180.0 / 3.141592653589793);
        // Zero makes WriteLight leave the tightness line out.
        light->tightness = 0.0f;
        break;
    case 0:
        light->kind = 0;
        light->colour.set(0.2f, 0.2f, 0.16f);
        break;
    default:
        // The record is not in the list yet, so nobody else would delete it.
        delete light;
        return;
    }
    m_lights.push_back(light);
}

CExportScene::~CExportScene()
{
    for (LightInfo* light : m_lights)
        delete light;
    m_lights.clear();
    delete m_background;
    m_background = nullptr;
    // The camera is only borrowed, so the pointer is dropped and not deleted.
    m_camera = nullptr;
}

// Adds three lights at the given position, and four more around the view when a camera is set,
// seven in all. None of them casts shadows: they stand for general brightness, and shadows from
// seven directions would cover the design.
void CExportScene::AddDefaultLights(const osg::Vec3f& position, const osg::Vec3f& colour)
{
    auto* point = new LightInfo;
    point->kind = 0;
    point->position = position;
    point->colour = colour;
    point->castsShadows = 0;
    AddLight(point);
    auto* up = new LightInfo;
    up->kind = 2;
    up->position = position;
    up->colour.set(0.3f, 0.3f, 0.3f);
    // Light travelling upwards reaches the faces that look down, such as ceilings; the second
    // parallel light below does the same for floors.
    up->pointAt = position + osg::Vec3f(0.0f, 0.0f, 1.0f);
    up->castsShadows = 0;
    AddLight(up);
    auto* down = new LightInfo;
    down->kind = 2;
    down->position = position;
    down->colour.set(0.28f, 0.28f, 0.28f);
    down->pointAt = position - osg::Vec3f(0.0f, 0.0f, 1.0f);
    down->castsShadows = 0;
    AddLight(down);
    // The design view's head-light rig also lights the design from both sides of the view
    // with half of its head light and from above and below it with two fifths; without
    // them a face that stands along the view (a partition seen from the front of the
    // design) has only the ambient light, and faces seen from above are darker than the
    // design view shows them.
    if (!m_camera)
        return;
    osg::Vec3f back = m_camera->location - m_camera->lookAt, side = back ^ m_camera->sky;
    // normalize returns the length the vector had. Zero means that the camera stands on the point
    // it looks at, or that the sky vector runs along the view; neither leaves a usable side
    // direction.
    if (back.normalize() == 0.0f || side.normalize() == 0.0f)
        return;
    // Looking along +y with z up, back is -y, side is -x and above is +z.
    osg::Vec3f above = side ^ back;
    above.normalize();
    // Each direction is used with both signs. A colour of 0.6 gives 0.3 from either side and 0.24
    // from above and below.
    for (const auto& [direction, share] : {std::pair{side, 0.5f}, std::pair{above, 0.4f}})
        for (const float sign : {1.0f, -1.0f}) {
            auto* light = new LightInfo;
            light->kind = 2;
            // For a parallel light only the line to the target counts; the large distance keeps
            // the light's position well away from the point it aims at.
            light->position = m_camera->lookAt + direction * (sign * 10000.0f);
            light->colour = colour * share;
            light->pointAt = m_camera->lookAt;
            light->castsShadows = 0;
            AddLight(light);
        }
}

// Keeps a copy of its own and frees the one before, so it can be called repeatedly.
void CExportScene::SetBackgroundColor(const osg::Vec3f& colour)
{
    delete m_background;
    m_background = new osg::Vec3f(colour);
}

// Does nothing, and creates no file, when there is no scene graph.
void CExportScene::Export(const std::string& scenePath)
{
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    if (!graph)
        return;
    const std::size_t slash = scenePath.find_last_of("/\\");
    // The folder keeps its closing slash so that file names can be appended directly:
    // out/scene.pov gives out/. A bare file name gives an empty folder, and the pictures then go
    // to the current directory.
    m_folder = slash == std::string::npos ? std::string() : scenePath.substr(0, slash + 1);
    // Picture names are unique within one scene only, so the tables start empty for each export.
    m_imageMapFiles.clear();
    m_imageMapNames.clear();
    Open(scenePath.c_str());
    if (graph->lightGroup) {
        // The lamps are added behind any lights already in the list, and this has to happen before
        // WriteLights runs.
        CGetLightListVisitor lamps(m_lights);
        graph->lightGroup->accept(lamps);
    }
    // This replaces any background colour set before the export.
    SetBackgroundColor(osg::Vec3f(0.2f, 0.2f, 0.2f));
    WriteGlobalSettings();
    WriteCamera();
    WriteLights();
    WriteBackground();
    // The lamp group appears here for the lamps' own geometry; their light was written above.
    // Names are shared across the four trees, so a subtree found in two groups is declared once.
    for (const osg::ref_ptr<osg::Group>& group :
         {graph->furnitureGroup, graph->lightGroup, graph->wallGroup, graph->floorGroup})
        if (group)
            WriteTree(group.get());
    Close();
}

void CExportScene::WriteGlobalSettings()
{
    COutput& out = *m_out;
    out.Indent() << "global_settings {\n";
    out.IncreaseIndent();
    // The ray tracer multiplies this with the ambient value of every finish: an ambient of 0.25
    // ends as 0.225 in red and green and 0.25 in blue.
    out.Indent() << "ambient_light rgb <0.9, 0.9, 1.0>\n";
    out.Indent() << "assumed_gamma 2.5\n";
    out.DecreaseIndent();
    out.Indent() << "}\n";
}

void CExportScene::WriteCamera()
{
    if (!m_camera)
        return;
    const OfflineRenderCamera& c = *m_camera;
    COutput& out = *m_out;
    out.Indent() << "camera {\n";
    out.IncreaseIndent();
    out.Indent() << "location <" << c.location.x() << ", " << c.location.y() << ", "
                 << c.location.z() << ">\n";
    out.Indent() << "look_at <" << c.lookAt.x() << ", " << c.lookAt.y() << ", " << c.lookAt.z()
                 << ">\n";
    out.Indent() << "sky <" << c.sky.x() << ", " << c.sky.y() << ", " << c.sky.z() << ">\n";
    // Both values are plain lengths along the y and x axes, and their ratio sets the shape of the
    // picture: up 1 with right 1.5 gives three to two.
    out.Indent() << "up " << c.up << "*y\n";
    out.Indent() << "right " << c.right << "*x\n";
    out.DecreaseIndent();
    out.Indent() << "}\n";
}

void CExportScene::WriteLights()
{
    for (const LightInfo* light : m_lights)
        WriteLight(*light);
}

void CExportScene::WriteLight(const LightInfo& light)
{
    COutput& out = *m_out;
    out.Indent() << "light_source {\n";
    out.IncreaseIndent();
    out.Indent() << "< " << light.position.x() << ", " << light.position.y() << ", "
                 << light.position.z() << ">\n";
    out.Indent() << "rgb <" << light.colour.x() << ", " << light.colour.y() << ", "
                 << light.colour.z() << ">\n";
    // Shared by the spot and parallel lights; a point light shines all round and gets no target.
    auto pointAt = [&] {
        out.Indent() << "point_at <" << light.pointAt.x() << "," << light.pointAt.y() << ", "
                     << light.pointAt.z() << ">\n";
    };
    if (light.kind == 1) {
        out.Indent() << "spotlight\n";
        pointAt();
        if (light.tightness != 0.0f)
            out.Indent() << "tightness " << light.tightness << "\n";
        out.Indent() << "radius " << light.radius << "\n";
        out.Indent() << "falloff " << light.falloff << "\n";
    } else if (light.kind == 2) {
        out.Indent() << "parallel\n";
        pointAt();
    }
    if (!light.castsShadows)
        out.Indent() << "shadowless\n";
    out.DecreaseIndent();
    out.Indent() << "}\n";
}

void CExportScene::WriteBackground()
{
    if (!m_background)
        return;
    COutput& out = *m_out;
    out.Indent() << "background {\n";
    out.IncreaseIndent();
    out.Indent() << "color rgb <" << m_background->x() << ", " << m_background->y() << ", "
                 << m_background->z() << ">\n";
    out.DecreaseIndent();
    out.Indent() << "}\n";
}

osg::Material* CExportScene::FindMaterial(osg::StateSet* state)
{
    return state ? dynamic_cast<osg::Material*>(state->getAttribute(osg::StateAttribute::MATERIAL))
                 : nullptr;
}

// Any texture unit with a coordinate generator counts, not just the one that carries the picture.
bool CExportScene::FindTexGen(osg::StateSet* state)
{
    if (!state)
        return false;
    for (unsigned unit = 0; unit < state->getTextureAttributeList().size(); ++unit)
        if (state->getTextureAttribute(unit, osg::StateAttribute::TEXGEN))
            return true;
    return false;
}

// Returns the first two-dimensional texture, counting units from 0. Textures of other types are
// passed over.
osg::Texture2D* CExportScene::FindTexture2D(osg::StateSet* state)
{
    if (!state)
        return nullptr;
    for (unsigned unit = 0; unit < state->getTextureAttributeList().size(); ++unit)
        if (auto* texture = dynamic_cast<osg::Texture2D*>(
                state->getTextureAttribute(unit, osg::StateAttribute::TEXTURE)))
            return texture;
    return nullptr;
}

// Walks the text as GBK bytes and reports a lead byte above A3 that has a byte after it: C9 B3
// counts. A lone high byte at the very end does not.
bool CExportScene::ContainsChineseCharacters(const std::string& text)
{
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The pair has to be skipped whole, or its trail byte would be taken for a lead byte: in
        // A3 C1 the C1 would count as a Chinese character.
        if (byte == 0xA3) {
            ++i; // a full-width symbol and its trail byte
        } else if (byte == 0xA1 && i + 1 < n && static_cast<unsigned char>(text[i + 1]) == 0xA1) {
            ++i; // the full-width blank
        } else if (byte > 0xA3 && i + 1 < n) {
            return true;
        }
    }
    return false;
}

// Id 12 with maps/wood floor.jpg gives 12_wood_floor.png. The ending is always .png because
// WriteTexture saves every picture in that format.
std::string CExportScene::ImageMapName(int id, const std::string& fileName)
{
    std::string name = fileName;
    if (std::size_t cut = name.rfind('\\'); cut != std::string::npos)
        name = name.substr(cut + 1);
    if (std::size_t cut = name.rfind('/'); cut != std::string::npos)
        name = name.substr(cut + 1);
    if (std::size_t cut = name.rfind('.'); cut != std::string::npos)
        name = name.substr(0, cut);
    // Tested after the folder and extension are cut off, so a Chinese folder name does not cost
    // the file its own name. Different Chinese names all become the same text here; ImageMapFile
    // tells them apart by a number.
    if (ContainsChineseCharacters(name))
        name = "__";
    // The name goes between quotes in the scene text and names a file the ray tracer
    // opens: anything but plain ASCII letters, digits, '_' and '-' becomes '_'
    // (so an image map's name has one dot, the picture the ray tracer writes two).
    for (char& c : name) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= 'A' && byte <= 'Z') || c == '_' || c == '-';
        if (!plain)
            c = '_';
    }
    return std::to_string(id) + "_" + name + ".png";
}

// Returns the same file for the same material and picture, and a name not used before in this
// scene for anything else.
std::string CExportScene::ImageMapFile(int id, const osg::Image& image)
{
    // A picture is known by the file it was read from, folder included; one made in
    // memory, without a file name, by the image object itself.
    const std::string& source = image.getFileName();
    const std::string picture =
        source.empty() ? "image " + std::to_string(reinterpret_cast<std::uintptr_t>(&image))
                       : "file " + source;
    // The words in front of the source keep a file name from ever matching an image address.
    const std::string key = std::to_string(id) + " " + picture;
    if (const auto known = m_imageMapFiles.find(key); known != m_imageMapFiles.end())
        return known->second;
    const std::string plain = ImageMapName(id, source);
    std::string file = plain;
    // If 12_wood.png is taken, 12_wood-2.png is tried, then 12_wood-3.png; the 4 removes the .png
    // ending. The test runs against every name handed out, so it also catches a picture that was
    // called wood-2 from the start.
    for (int n = 2; m_imageMapNames.count(file); ++n)
        file = plain.substr(0, plain.size() - 4) + "-" + std::to_string(n) + ".png";
    m_imageMapNames.insert(file);
    m_imageMapFiles.emplace(key, file);
    return file;
}

namespace {

// Halves the last component of each pixel, which is the alpha in the formats SoftenAlpha lets
// through. Full opacity stays as it is: in bytes 255 remains 255, while 128 becomes 64 and 1
// becomes 0.
template <typename T>
void HalveAlpha(unsigned char* data, std::size_t pixels, unsigned components, T maximum)
{
    T* values = reinterpret_cast<T*>(data);
    for (std::size_t p = 0; p < pixels; ++p) {
        T& alpha = values[p * components + components - 1];
        if (alpha < maximum)
            alpha = static_cast<T>(alpha / 2);
    }
}

} // namespace

// Changes the image in place, so callers pass a copy. Formats without alpha and packed data types
// are left as they are.
void CExportScene::SoftenAlpha(osg::Image* image)
{
    if (!image || !image->data())
        return;
    unsigned components = 0;
    switch (image->getPixelFormat()) {
    case GL_ALPHA: components = 1; break;
    case GL_LUMINANCE_ALPHA: components = 2; break;
    case GL_RGBA:
    case GL_BGRA: components = 4; break;
    default: return;
    }
    const std::size_t width = static_cast<std::size_t>(image->s());
    for (int slice = 0; slice < image->r(); ++slice)
        for (int row = 0; row < image->t(); ++row) {
            // The address is asked for row by row because rows may end in padding bytes, which a
            // single run over the whole image would read as pixels.
            unsigned char* data = image->data(0, row, slice);
            switch (image->getDataType()) {
            case GL_BYTE: HalveAlpha<signed char>(data, width, components, 127); break;
            case GL_UNSIGNED_BYTE: HalveAlpha<unsigned char>(data, width, components, 255); break;
            case GL_SHORT: HalveAlpha<short>(data, width, components, 32767); break;
            case GL_UNSIGNED_SHORT: HalveAlpha<unsigned short>(data, width, components, 65535); break;
            case GL_INT: HalveAlpha<int>(data, width, components, 2147483647); break;
            case GL_UNSIGNED_INT: HalveAlpha<unsigned>(data, width, components, 4294967295u); break;
            case GL_FLOAT: HalveAlpha<float>(data, width, components, 1.0f); break;
            default: return;
            }
        }
}

// The result is the stored reflection divided by 200, so a value of 50 gives 0.25 and 100 gives
// 0.5. Only the first parent is looked at, and a drawable outside a scene object reflects nothing.
float CExportScene::GetPartReflection(osg::Object* drawable)
{
    auto* geometry = dynamic_cast<osg::Geometry*>(drawable);
    if (!geometry || geometry->getNumParents() == 0)
        return 0.0f;
    auto* object = dynamic_cast<RENDERENGINE::CSceneObject*>(geometry->getParent(0));
    if (!object)
        return 0.0f;
    const auto& parts = object->partRecords;
    // A part number beyond the records gives 0, as an object may have fewer records than
    // drawables.
    auto partValue = [&parts](std::size_t i) {
        return i < parts.size() ? parts[i].reflection / 200.0f : 0.0f;
    };
    if (auto* floor = dynamic_cast<RENDERENGINE::CFloor*>(object)) {
        auto* face = dynamic_cast<RENDERENGINE::CFloorSurface*>(geometry);
        if (!face && !dynamic_cast<RENDERENGINE::CStripItem*>(geometry))
            return 0.0f;
        // The floor face has a fixed reflection, whatever its part record holds.
        if (face && face == floor->GetFloorSurface())
            return 0.1f;
        if (face && face == floor->GetRoofSurface())
            return partValue(1);
        // For these drawables the position in the floor object is also the part number, so the
        // order in which a floor adds them must match the order of its records. Anything else
        // falls through to part 0 at the end.
        const unsigned index = floor->getDrawableIndex(geometry);
        if (index >= 2 && index <= 4)
            return partValue(index);
    } else if (auto* wall = dynamic_cast<RENDERENGINE::CWall*>(object)) {
        auto* face = dynamic_cast<RENDERENGINE::CWallSurface*>(geometry);
        const RENDERENGINE::CSceneObjectPart* part = face ? wall->faceMap.Find(face) : nullptr;
        return part ? part->reflection / 200.0f : 0.0f;
    }
    return parts.empty() ? 0.0f : partValue(0);
}

// The id serves only to name the picture file. An object with a single part uses that part's id
// for every drawable; with several parts only wall faces can be looked up, and everything else
// gets 0.
int CExportScene::GetPartMaterialId(osg::Object* drawable)
{
    auto* geometry = dynamic_cast<osg::Drawable*>(drawable);
    if (!geometry || geometry->getNumParents() == 0)
        return 0;
    auto* object = dynamic_cast<RENDERENGINE::CSceneObject*>(geometry->getParent(0));
    if (!object || object->partRecords.empty())
        return 0;
    if (object->partRecords.size() == 1)
        return object->partRecords[0].materialId;
    auto* wall = dynamic_cast<RENDERENGINE::CWall*>(object);
    auto* face = dynamic_cast<RENDERENGINE::CWallSurface*>(geometry);
    const RENDERENGINE::CSceneObjectPart* part = wall && face ? wall->faceMap.Find(face) : nullptr;
    return part ? part->materialId : 0;
}

bool CExportScene::IsPiece(osg::Object* drawable)
{
    // A model's drawables are shared: the model as it was read holds them too, and so
    // does every piece that shows the same model.
    auto* geometry = dynamic_cast<osg::Drawable*>(drawable);
    if (!geometry)
        return false;
    for (unsigned i = 0; i < geometry->getNumParents(); ++i)
        if (dynamic_cast<RENDERENGINE::CInDoorObject*>(geometry->getParent(i)))
            return true;
    return false;
}

// Chooses one of three textures: the picture laid by the mesh's own coordinates, a shiny plain
// colour when the picture's coordinates are generated, or a plain colour when there is no picture.
bool CExportScene::WriteTexture(osg::Object* drawable, osg::StateSet* state)
{
    // Without a texture matrix this stays the identity, which leaves the picture as it is.
    osg::Matrixd matrix;
    if (state)
        if (auto* texMat = dynamic_cast<osg::TexMat*>(
                state->getTextureAttribute(0, osg::StateAttribute::TEXMAT)))
            matrix = texMat->getMatrix();
    osg::Texture2D* texture = FindTexture2D(state);
    const bool texGen = FindTexGen(state);
    osg::Material* material = FindMaterial(state);
    osg::Vec4 ambient(0, 0, 0, 1), diffuse(0, 0, 0, 1);
    float d = 0.0f;
    if (material) {
        ambient = material->getAmbient(osg::Material::FRONT);
        diffuse = material->getDiffuse(osg::Material::FRONT);
        // The share is the mean of all four channels, alpha included: 0.8, 0.8, 0.8 with alpha 1
        // gives 0.85.
        d = (diffuse.r() + diffuse.g() + diffuse.b() + diffuse.a()) / 4.0f;
    }
    const float reflection = GetPartReflection(drawable);
    const int id = GetPartMaterialId(drawable);
    osg::Image* image = texture ? texture->getImage() : nullptr;
    // With a coordinate generator OpenGL ignores the stored coordinates, so most pictures then
    // cannot be laid from the mesh. These faces and strips are written with their stored
    // coordinates all the same.
    const bool keepsMapping = dynamic_cast<RENDERENGINE::CFloorSurface*>(drawable) ||
                              dynamic_cast<RENDERENGINE::CTopLineItem*>(drawable) ||
                              dynamic_cast<RENDERENGINE::CMiddleLineItem*>(drawable) ||
                              dynamic_cast<RENDERENGINE::CBottomLineItem*>(drawable);
    COutput& out = *m_out;
    if (image && (!texGen || keepsMapping)) {
        const std::string file = ImageMapFile(id, *image);
        out.Indent() << "texture {\n";
        out.IncreaseIndent();
        out.Indent() << "pigment {\n";
        out.IncreaseIndent();
        out.Indent() << "uv_mapping\n";
        out.Indent() << "image_map { png \"" << file << "\" }\n";
        // Inside the pigment the matrix moves only the picture, not the mesh.
        WriteMatrix(matrix);
        out.DecreaseIndent();
        out.Indent() << "}\n";
        // The pixels are relabelled, not converted: only a four-component picture takes
        // the RGBA label.
        if (osg::Image::computeNumComponents(image->getPixelFormat()) == 4)
            image->setPixelFormat(GL_RGBA);
        // The live scene shows the same image, so the alpha is halved in a deep copy. Halving the
        // original would change the design view and take the alpha down again with each mesh that
        // uses the picture.
        osg::ref_ptr<osg::Image> copy = new osg::Image(*image, osg::CopyOp::DEEP_COPY_ALL);
        SoftenAlpha(copy.get());
        osgDB::writeImageFile(*copy, Platform::ToFsPath(m_folder + file));
        out.Indent() << "finish {\n";
        out.IncreaseIndent();
        // The material's ambient colour is used at a quarter here: 0.8 becomes 0.2.
        out.Indent() << "ambient rgb< " << ambient.r() / 4 << ", " << ambient.g() / 4 << ", "
                     << ambient.b() / 4 << ">\n";
        out.Indent() << "diffuse " << d << "\n";
        if (reflection != 0.0f)
            out.Indent() << "reflection " << reflection << "\n";
        out.DecreaseIndent();
        out.Indent() << "}\n";
        out.DecreaseIndent();
        out.Indent() << "}\n";
    } else if (image) {
        // The picture itself is not written; the material's colour with a fixed highlight takes
        // its place. The reflection is fixed as well, and the part's own value is not used.
        out.Indent() << "texture {\n";
        out.IncreaseIndent();
        out.Indent() << "pigment { rgb<" << diffuse.r() << ", " << diffuse.g() << ", "
                     << diffuse.b() << "> }\n";
        out.Indent() << "finish { ambient<" << ambient.r() / 2 << ", " << ambient.g() / 2 << ", "
                     << ambient.b() / 2 << ">\n";
        out.IncreaseIndent();
        out.Indent() << "brilliance 6\n";
        out.Indent() << "metallic\n";
        out.Indent() << "specular 0.8\n";
        out.Indent() << "roughness 1/120\n";
        out.Indent() << "reflection 0.05\n";
        out.DecreaseIndent();
        out.Indent() << "}\n";
        out.DecreaseIndent();
        out.Indent() << "}\n";
    } else {
        // The colour the design view lights is the material's diffuse colour: the models'
        // ambient colour is a fraction of it (a third in the catalogue's), and the colour
        // taken a second time as the diffuse share would square it. So the pigment is the
        // diffuse colour, lit in full, as a white textured surface is.
        out.Indent() << "texture {\n";
        out.IncreaseIndent();
        // The fourth value of rgbt is the share of light let through, 1 minus alpha: alpha 0.3
        // gives 0.7. A negative alpha is raised to 0 first, so the share never exceeds 1.
        out.Indent() << "pigment {\n";
        out.IncreaseIndent();
        // A see-through material (glass, alpha below 1) lets the light through as the
        // design view blends it.
        if (diffuse.a() < 1.0f)
            out.Indent() << "color rgbt< " << diffuse.r() << ", " << diffuse.g() << ", "
                         << diffuse.b() << ", " << 1.0f - std::max(0.0f, diffuse.a()) << ">\n";
        else
            out.Indent() << "color rgb< " << diffuse.r() << ", " << diffuse.g() << ", "
                         << diffuse.b() << ">\n";
        out.DecreaseIndent();
        out.Indent() << "}\n";
        out.Indent() << "finish {\n";
        out.IncreaseIndent();
        out.Indent() << "ambient rgb< 0.25, 0.25, 0.25>\n";
        // Furniture and lamp pieces take their own diffuse share; walls, floors and the rest are
        // lit in full.
        out.Indent() << "diffuse " << (IsPiece(drawable) ? kPieceDiffuse : 1.0f) << "\n";
        if (reflection != 0.0f)
            out.Indent() << "reflection " << reflection << "\n";
        out.DecreaseIndent();
        out.Indent() << "}\n";
        out.DecreaseIndent();
        out.Indent() << "}\n";
    }
    return true;
}

} // namespace OFFLINE_RENDER
