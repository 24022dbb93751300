// The reference library needs one source even before any oracle exists.
namespace orvel::reference {}
