#pragma once
// The description the model cache keeps beside each model: AppDir() +
// "modelfiles/<group>/<id>.txt" next to "<id>.x3d" (group (id >> 10) + 1), a JSON object
// with the members "fur_id", "fur_reflection" and "texture_type" (integers) and
// "fur_price" (a number); other members are ignored.
//
// Any thread may use its own record. The file is outside input: a member that is
// missing or of another type leaves its field as it was.
#include <string>

struct ModelDescription {
    std::string name; // not read from the file
    int fur_id = 0;
    int fur_reflection = 0;
    float fur_price = 0.0f;
    int texture_type = 0;

    // False, the record untouched, when model `id` is not in the cache; otherwise reads
    // its description (Read) and answers true.
    bool Load(int id);
    // Reads the description file at `path` (GBK) into the fields. A file that cannot be
    // loaded or parsed leaves them unchanged. Answers true in every case.
    bool Read(const std::string& path);
};
