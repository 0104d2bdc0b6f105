using System.Runtime.Serialization;

namespace Shop.Contracts
{
    [DataContract]
    public class InventoryItem
    {
        [DataMember(Order = 1)]
        public string Sku { get; set; }

        [DataMember(Order = 2)]
        public string Description { get; set; }

        [DataMember(Order = 3)]
        public int OnHand { get; set; }

        [DataMember(Order = 4)]
        public int Reserved { get; set; }

        public int Available => OnHand - Reserved;
    }
}
