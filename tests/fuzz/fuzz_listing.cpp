// The listing check's judgement of any listing page and any pages of unlikely words: a listing
// it finds is one of the page's links, an older version is another than the program's, and its
// record keeps what it said across a write and a read; never a crash or a hang.
#include "forms/HtmlPage.h"
#include "sites/ListingCheck.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

const std::filesystem::path& Record() {
    static const std::filesystem::path file = [] {
        const auto dir = std::filesystem::temp_directory_path() /
                         ("brevlon-fuzz-listing-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "results");
        return brevlon::ListingsFileFor(dir / "results");
    }();
    return file;
}

// The input's pieces: the program's name, its version, then the listing page and the pages of
// the two unlikely words, each piece ending at a NUL byte.
std::vector<std::string_view> Pieces(std::string_view input) {
    std::vector<std::string_view> pieces;
    while (pieces.size() < 4) {
        const std::size_t end = input.find('\0');
        pieces.push_back(input.substr(0, end));
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    }
    pieces.push_back(input);
    return pieces;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brevlon;
    const std::vector<std::string_view> pieces =
        Pieces(std::string_view(reinterpret_cast<const char*>(data), size));
    PadValues values;
    values.PadUrl = "http://author.example/pad.xml";
    values.Fields[ProgramNameField] = std::string(pieces[0]);
    values.Fields[ProgramVersionField] = std::string(pieces[1]);
    values.Fields[PadPageFields[0]] = "http://author.example/notes/";
    ListingResult result;
    try {
        const auto links = [](std::string_view page) {
            return ReadLinks(page, "text/html", "http://d.example/search?q=x", true);
        };
        const std::vector<PageLink> listing = links(pieces[2]);
        const std::vector<EchoPage> others{{links(pieces[3]), "qbcdfg"},
                                           {links(pieces[4]), "zgfdcbq"}};
        result = JudgeListing(listing, others, values);
        const bool found = result.State == ListingState::Current ||
                           result.State == ListingState::Listed ||
                           result.State == ListingState::Older;
        bool linked = false;
        for (const PageLink& link : listing) {
            linked = linked || link.Address == result.Link;
        }
        if (found != linked || found != !result.Link.empty() ||
            (result.State == ListingState::Older) == result.Version.empty() ||
            (result.State == ListingState::Older && result.Version == pieces[1])) {
            __builtin_trap();
        }
    } catch (const PageError&) {
        return 0;
    }
    ListingRecord record = ReadListings(Record());
    RecordListing(record, "http://d.example/add", "1.0", result, "2026-12-01", "2026-12-02", 30);
    WriteListings(Record(), record);
    const ListingRecord again = ReadListings(Record());
    for (const auto& [key, history] : record) {
        const auto read = again.find(key);
        if (read == again.end() || read->second.FirstListed != history.FirstListed ||
            read->second.Unconfirmed != history.Unconfirmed) {
            __builtin_trap();
        }
    }
    return 0;
}
