// Placeholder so the library has a source until the headless front end lands.
namespace frontends {}
