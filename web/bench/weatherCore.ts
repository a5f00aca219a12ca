// The entry the weather benchmark bundles into the page: the core's loader and its weather-city
// functions, from one module instance.
export { initCore } from '../src/core/module';
export { cityPath, nearestCity, regionTable } from '../src/core/weather';
