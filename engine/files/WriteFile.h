// Writing a file whole, so that a reader sees the old file or the new one, never a part, also
// after a program killed half-way.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace brevlon {

// A file written in pieces that takes its name only once complete. The bytes go to a file with
// no name in the same folder, which is then linked under the name: one directory entry made,
// nothing to rename or remove. An earlier file under the name is replaced, never rewritten, as a
// run's record may hold it under a second name (a hard link). Where the file system has no
// nameless files, the bytes go to "<name>.part", renamed into place.
class WholeFileWriter {
public:
    // How an earlier file under the name gives way.
    enum class Replace {
        // The new file is renamed over it: a reader always finds a whole file under the name.
        Atomically,
        // Its name is removed, then the new file linked. For files that nobody reads while
        // their writer replaces them (a run's answers): a rename over a file makes ext4 write
        // the new file's data out first, which costs more than the whole answer.
        Unlinking,
    };

    explicit WholeFileWriter(std::filesystem::path file, Replace replace = Replace::Atomically);
    // A file not committed goes, nameless or under its temporary name.
    ~WholeFileWriter();
    WholeFileWriter(const WholeFileWriter&) = delete;
    WholeFileWriter& operator=(const WholeFileWriter&) = delete;

    // Makes the file to write into; raises "Cannot create file "<name>": <reason>" when it
    // cannot be made. Called by Write when not called before.
    void Open();
    // Raises "Cannot write file "<name>": <reason>".
    void Write(std::string_view bytes);
    // Gives the complete file its name; raises as Write, the name left as it was.
    void Commit();
    // Gives the file `second` as a second name too when it is committed (a hard link, as a run's
    // record keeps its copy of an answer), so that this name holds these bytes whatever later
    // becomes of the first. An earlier file under `second` goes first; where the link cannot be
    // made, there is no second name and no error.
    void AlsoAs(std::filesystem::path second) { second_ = std::move(second); }

private:
    void Fail(const char* what, int error);
    void Abandon();
    // Links the second name to the open file, or to the named one `named`.
    void LinkSecond(const char* named);

    std::filesystem::path file_;
    std::string temp_;             // "<name>.part", used when a rename is needed
    std::filesystem::path second_; // empty: none
    Replace replace_;
    int fd_ = -1;
    bool nameless_ = false;
};

// Writes `text` to `file` whole. Raises std::runtime_error naming the file when it cannot be
// written; `file` is left as it was then.
void WriteWholeFile(const std::filesystem::path& file, const std::string& text);

} // namespace brevlon
