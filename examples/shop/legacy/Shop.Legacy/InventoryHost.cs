using System;
using Shop.Contracts;

namespace Shop.Legacy
{
    // Published through .NET remoting to the warehouse terminals that predate the WCF service.
    public class InventoryHost : MarshalByRefObject
    {
        private readonly InventoryService _service;

        public InventoryHost(InventoryService service)
        {
            _service = service;
        }

        public int Available(string sku) => _service.GetItem(sku).Available;

        public override object InitializeLifetimeService() => null;
    }
}
